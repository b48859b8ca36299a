// Scan walk time against a bare walk of the same tree. Generates a tree of 2,000+
// folders and 40,000 files with a few hundred junk files, scans it for all seven
// categories (RunCategory for each) with the pauses and message pumps recorded instead of done, and
// prints
//   scan / baseline  the scanner against one plain directory read per folder per category
//   per-mask walk    a walk that reads each folder once per mask (and once more for
//                    its sub-folders), for comparison
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "catalogue.h"
#include "file_mask.h"
#include "folder_listing.h"
#include "scanner.h"
#include "settings.h"

using namespace cleaner;

namespace {

class CountingView : public IScanView {
 public:
  std::string root;
  long rows = 0, pumps = 0, pausedMs = 0;
  void SetStatus(const std::string&) override {}
  void ProcessMessages() override { ++pumps; }
  void Pause(unsigned ms) override { pausedMs += ms; }
  void AddRow(const std::string&, const std::wstring&, const std::string&,
              const std::wstring&) override {
    ++rows;
  }
  int RowCount() override { return static_cast<int>(rows); }
  bool IsCategoryChecked(int) override { return true; }
  std::string SelectedFolder() override { return root; }
  void EnableButton(ScanButton, bool) override {}
  void SetSummary(const std::string&) override {}
};

void Write(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// 8 top folders x 16 x 16 = 2,048 leaf folders (+ 136 inner), 20 files in each leaf.
long MakeTree(const std::string& root) {
  const char* junk[] = {"~x.tmp", "a.bak", "b.old", "c.lnk", "d.dmp", "thumbs.db", "e.log"};
  long files = 0, n = 0;
  CreateDirectoryA(root.c_str(), nullptr);
  for (int a = 0; a < 8; ++a) {
    std::string pa = root + "\\Top" + std::to_string(a);
    CreateDirectoryA(pa.c_str(), nullptr);
    for (int b = 0; b < 16; ++b) {
      std::string pb = pa + "\\Mid" + std::to_string(b);
      CreateDirectoryA(pb.c_str(), nullptr);
      for (int c = 0; c < 16; ++c) {
        std::string pc = pb + "\\Leaf" + std::to_string(c);
        CreateDirectoryA(pc.c_str(), nullptr);
        for (int f = 0; f < 20; ++f, ++n) {
          std::string name = (n % 137 == 0) ? std::to_string(f) + junk[(n / 137) % 7]
                                            : "File" + std::to_string(f) + ".dat";
          Write(pc + "\\" + name);
          ++files;
        }
      }
    }
  }
  return files;
}

void RemoveTree(const std::string& path) {
  std::vector<ListedEntry> entries;
  ListFolder(path + "\\", entries);
  for (const ListedEntry& e : entries) {
    std::string p = path + "\\" + e.ansiName;
    if (e.attributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveTree(p);
    else
      DeleteFileA(p.c_str());
  }
  RemoveDirectoryA(path.c_str());
}

// One plain directory read per folder, sub-folders followed.
long BareWalk(const std::string& folder) {
  std::vector<ListedEntry> entries;
  ListFolder(folder, entries);
  long n = static_cast<long>(entries.size());
  for (const ListedEntry& e : entries)
    if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsFolderLink(e.attributes))
      n += BareWalk(folder + e.ansiName + "\\");
  return n;
}

// The platform's search once per mask, then once more for the sub-folders.
long PerMaskWalk(const std::string& folder, const std::vector<std::string>& masks, long& pumps) {
  long rows = 0;
  WIN32_FIND_DATAA fd;
  for (const std::string& mask : masks) {
    ++pumps;
    HANDLE h = FindFirstFileA((folder + mask).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (fd.dwFileAttributes != FILE_ATTRIBUTE_DIRECTORY) ++rows;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  HANDLE h = FindFirstFileA((folder + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return rows;
  std::vector<std::string> subs;
  do {
    std::string n = fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n != "." && n != ".." &&
        !IsFolderLink(fd.dwFileAttributes))
      subs.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  for (const std::string& s : subs) rows += PerMaskWalk(folder + s + "\\", masks, pumps);
  return rows;
}

double Seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string root =
      std::string(tmp) + "qv_scan_bench_" + std::to_string(GetCurrentProcessId());
  std::printf("generating tree...\n");
  std::fflush(stdout);
  const long files = MakeTree(root);
  const std::string rootSlash = root + "\\";
  SpecifiedExtension = "*.log";

  // Warm the caches once, then time several rounds of each.
  long entries = 0;
  for (int c = 0; c < kCategoryCount; ++c) entries = BareWalk(rootSlash);

  // The machine may be shared: the two walks alternate category by category so a
  // change of load hits both alike; each round gives one paired ratio.
  double bare = 1e9, scan = 1e9, perMask = 1e9;
  std::vector<double> bareRounds, scanRounds;
  long scanRows = 0, scanPumps = 0, pausedMs = 0, perMaskRows = 0, perMaskPumps = 0;
  for (int round = 0; round < 3; ++round) {
    CountingView view;
    view.root = root;
    TScanState state;
    TScanner scanner(view, state);
    scanner.RecentFolder = [&] { return root; };
    double bareRound = 0, scanRound = 0;
    for (int c = 0; c < kCategoryCount; ++c) {
      auto scanOne = [&] { scanRound += Seconds([&] { scanner.RunCategory(c); }); };
      auto bareOne = [&] { bareRound += Seconds([&] { BareWalk(rootSlash); }); };
      if ((round + c) % 2) {
        scanOne();
        bareOne();
      } else {
        bareOne();
        scanOne();
      }
    }
    bare = std::min(bare, bareRound);
    scan = std::min(scan, scanRound);
    bareRounds.push_back(bareRound);
    scanRounds.push_back(scanRound);
    scanRows = view.rows;
    scanPumps = view.pumps;
    pausedMs = view.pausedMs;
  }
  {
    long rows = 0, pumps = 0;
    perMask = Seconds([&] {
      for (int c = 0; c < kCategoryCount; ++c)
        rows += PerMaskWalk(rootSlash, CategoryMasks(c, SpecifiedExtension), pumps);
    });
    perMaskRows = rows;
    perMaskPumps = pumps;
  }
  RemoveTree(root);

  std::printf("tree: %ld entries (%ld files), 7 categories over the whole tree\n", entries, files);
  std::printf("scan: %ld rows, %ld message pumps, %ld ms of pauses recorded (not slept)\n",
              scanRows, scanPumps, pausedMs);
  std::printf("per-mask walk: %ld rows, %ld pump points\n", perMaskRows, perMaskPumps);
  std::printf("best rounds: bare walk x7: %.3f s   scan: %.3f s   per-mask walk: %.3f s\n", bare,
              scan, perMask);
  std::printf("per-mask walk / bare walk ratio: %.2f (for comparison)\n", perMask / bare);
  if (scanRows != perMaskRows)
    std::printf("note: row counts differ between scan and per-mask walk\n");
  bench::Times times;
  times.bySide = {bareRounds, scanRounds};
  times.ok = true;
  return bench::Report("scan", "bare walk, one directory read per folder per category",
                       bench::Pair(times, 1, 0), 1.30);
}
