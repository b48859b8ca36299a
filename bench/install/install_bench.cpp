// The install run (TInstallRun, as Install runs it) through a view that counts
// its repaints instead of drawing them, against a bare extraction of the same
// cabinet plus the same Internet shortcut file and links made directly through
// the shell link object and the Apps & Features entry written value by value.
// Both sides leave the same result: the files with their stored dates, the .url
// file, two group links, the desktop link, the removal link, the web link and
// the entry; the bench checks that once.
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ITools.h"
#include "UninstallEntry.h"
#include "bench_common.h"
#include "cabinet_writer.h"
#include "install_run.h"
#include "script.h"

using namespace setup;

namespace {

const char kUrl[] = "https://quorvel.example.org/";

// Draws nothing: each change the window would paint at once is counted.
class CountingView : public IInstallView {
 public:
  long repaints = 0, steps = 0, folderDialogs = 0;
  bool finished = false;
  void SetStatus(const std::string&) override { ++repaints; }
  void SetProgressMax(int) override { ++repaints; }
  void SetProgressPosition(int) override { ++repaints; }
  void StepProgress() override { ++repaints, ++steps; }
  void ShowFolderDialog(TFolderReason) override { ++folderDialogs; }
  void SetHourglass(bool) override {}
  void ShowFinished() override { finished = true; }
  // Nothing holds the files here: never asked.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>&, bool) override {
    return TInUseAnswer::Cancel;
  }
};

struct Product {
  std::string work;    // the bench's folder
  std::string root;    // Root, ending in a backslash
  std::string title;   // also the group's name and the desktop link's
  std::string app;     // root + "BenchApp"
  std::string group;   // the program group folder
  std::string desktopLink;
  std::string script, cabinet;
  int stored = 0;
};

// The shortcut lines of the script, as (name, description, target, icon) relative to Root.
struct Line {
  const char* name;
  const char* description;
  const char* target;
};
const Line kGroupLines[] = {{"BenchApp", "Find and delete junk files", "BenchApp\\app.exe"},
                            {"Read Me", "Read me first", "BenchApp\\Readme.txt"}};
const Line kDesktopLine = {nullptr, "Find and delete junk files", "BenchApp\\app.exe"};

std::string ShortcutText(const std::string& name, const Line& l) {
  return name + "," + l.description + "," + l.target + ",,BenchApp,BenchApp\\app.exe,0,1,0,";
}

bool WriteScript(const Product& p) {
  std::string s = "[Setup]\r\nTitle=" + p.title + "\r\nPublisher=The Quorvel Project\r\nRoot=" +
                  p.root + "\r\nAppFolder=BenchApp\r\nStoredObjects=" + std::to_string(p.stored) +
                  "\r\nMinDiskSpace=0\r\nSelAppFolder=0\r\n\r\n[Additional]\r\nURL=" + kUrl +
                  "\r\n\r\n[Groups]\r\nAppGroup=" + p.title + "\r\nSCount=2\r\n";
  for (int n = 0; n < 2; ++n)
    s += "Shortcut." + std::to_string(n) + "=" + ShortcutText(kGroupLines[n].name, kGroupLines[n]) +
         "\r\n";
  s += "DesktopIcon=" + ShortcutText(p.title, kDesktopLine) + "\r\n";
  return bench::WriteBytes(p.script, s.data(), s.size());
}

// Everything either side leaves, removed before each side runs.
std::string EntryKey(const Product& p) { return std::string(kUninstallKey) + "\\" + p.title; }

void Clear(const Product& p) {
  bench::RemoveTree(p.root);
  bench::RemoveTree(p.group);
  DeleteFileA(p.desktopLink.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, EntryKey(p).c_str());
}

// The entry as the run writes it, one value at a time.
bool BareEntry(const Product& p) {
  const std::string remover = "\"" + p.app + "\\remover.exe\"";
  return bench::WriteEntry(EntryKey(p), 0,
                           {{"DisplayName", p.title},
                            {"UninstallString", remover},
                            {"QuietUninstallString", remover + " /S"},
                            {"DisplayIcon", p.root + "BenchApp\\app.exe"},
                            {"InstallLocation", p.app},
                            {"InstallDate", "20240601"},
                            {"Publisher", "The Quorvel Project"},
                            {"URLInfoAbout", kUrl}},
                           {{"EstimatedSize", 1}, {"NoModify", 1}, {"NoRepair", 1}},
                           {"DisplayVersion"});
}

// ---- the install run -------------------------------------------------------

// upgrade: over the product as the last run left it, every file replaced.
double RunInstall(const Product& p, CountingView& view, bool upgrade = false) {
  if (!upgrade) Clear(p);
  TRunState state;
  state.ScriptPath = p.script;
  state.CabinetPath = p.cabinet;
  state.Script = std::make_unique<TSetupScript>(p.script);
  state.Title = state.Script->Title();  // read when the window is shown, before Install
  TInstallRun run(state, view);
  bool ok = true;
  const double s = bench::Seconds([&] {
    try {
      run.Execute();
    } catch (const std::exception& e) {
      std::printf("install run failed: %s\n", e.what());
      ok = false;
    }
  });
  return ok && state.Finished ? s : -1;
}

// ---- the baseline ----------------------------------------------------------

// Every file below folder (links not followed), full paths.
void FilesBelow(const std::string& folder, std::vector<std::string>& out) {
  bench::EachFile(folder, "",
                  [&](const std::string& path, const std::string&, const WIN32_FIND_DATAA&) {
                    out.push_back(path);
                  });
}

// upgrade: over the product as the last run left it: each file the install
// writes (the stored files, the .url file, the links) is first renamed into a
// backup folder on its volume, and the backups go once all is written.
double RunBare(const Product& p, bool upgrade = false) {
  if (!upgrade) Clear(p);
  const std::string folder = p.work, icon = p.root + "BenchApp\\app.exe";
  const std::string url = p.app + "\\" + p.title + ".url";
  const std::string backups = p.work + "backup\\";
  std::vector<std::string> replaced;
  if (upgrade) {
    FilesBelow(DelSlash(p.root), replaced);
    FilesBelow(p.group, replaced);
    replaced.push_back(p.desktopLink);
  }
  bool ok = true;
  const double s = bench::Seconds([&] {
    if (upgrade) {
      ok = CreateDirectoryA(backups.c_str(), nullptr) != 0;
      for (size_t i = 0; ok && i < replaced.size(); ++i)
        ok = MoveFileExA(replaced[i].c_str(), (backups + std::to_string(i)).c_str(), 0) != 0;
    }
    ok = ok && bench::MakeFolders(p.root) &&
         bench::bare_fdi::ExtractTo(folder, "data.cab", p.root, true);
    const std::string content = std::string("[InternetShortcut]\r\nURL=") + kUrl;
    ok = ok && bench::WriteBytes(url, content.data(), content.size());
    // Where the links go is looked up as the run looks it up, once each.
    const std::string group = bench::ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + p.title;
    const std::string desktop =
        bench::ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\" + p.title + ".lnk";
    ok = ok && (CreateDirectoryA(group.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (const Line& l : kGroupLines)
      ok = ok && bench::MakeLink(group + "\\" + l.name + ".lnk", l.description, p.root + l.target,
                                 p.app, icon, 1);
    ok = ok && bench::MakeLink(desktop, kDesktopLine.description, p.root + kDesktopLine.target,
                               p.app, icon, 1);
    ok = ok && bench::MakeLink(group + "\\UnInstall " + p.title + ".lnk", "Remove " + p.title,
                               p.app + "\\remover.exe", p.app, p.app + "\\remover.exe", 4);
    ok = ok && bench::MakeLink(group + "\\Go to " + p.title + ".lnk",
                               "Go to the Internet for " + p.title, url, p.app, "", 4);
    ok = ok && BareEntry(p);
    if (upgrade) {
      for (size_t i = 0; ok && i < replaced.size(); ++i)
        ok = DeleteFileA((backups + std::to_string(i)).c_str()) != 0;
      ok = ok && RemoveDirectoryA(backups.c_str());
    }
  });
  return ok ? s : -1;
}

// ---- the same result -------------------------------------------------------

std::map<std::string, std::string> Result(const Product& p) {
  std::map<std::string, std::string> r;
  bench::Snapshot(DelSlash(p.root), "root\\", r);
  bench::Snapshot(p.group, "group\\", r);
  if (GetFileAttributesA(p.desktopLink.c_str()) != INVALID_FILE_ATTRIBUTES) r["desktop link"] = "";
  TUninstallEntry entry;
  if (ReadUninstallEntry(p.title, entry)) r["entry"] = entry.UninstallString;
  return r;
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  Product p;
  p.work = bench::WorkFolder("quorvel_install_bench");
  bench::RemoveTree(p.work);
  p.root = p.work + "root\\";
  p.title = "Quorvel Bench " + std::to_string(GetCurrentProcessId());
  p.app = p.root + "BenchApp";
  // Where the install run puts them: all users' Start menu and desktop.
  p.group = AddSlash(SpecialFolderPath("CommonPrograms")) + p.title;
  p.desktopLink = AddSlash(SpecialFolderPath("CommonDesktopDir")) + p.title + ".lnk";
  p.script = p.work + "setup.inf";
  p.cabinet = p.work + "data.cab";
  if (SpecialFolderPath("CommonPrograms").empty() ||
      SpecialFolderPath("CommonDesktopDir").empty()) {
    std::printf("no all users' Programs or desktop folder\n");
    return 1;
  }

  // A product of 1,000 files (about 21 MB) in ten folders, with its program,
  // read-me and removal program, stored under BenchApp\ as a release stores them.
  const std::string src = p.work + "src\\BenchApp\\";
  bench::MakeFolders(src);
  const uint64_t bytes = bench::MakeFiles(src, 1000, 10, 2048, 40000);
  const std::string exe(300000, 'x'), readme = "Read me.\r\n";
  bench::WriteBytes(src + "app.exe", exe.data(), exe.size());
  bench::WriteBytes(src + "remover.exe", exe.data(), exe.size() / 2);
  bench::WriteBytes(src + "Readme.txt", readme.data(), readme.size());
  p.stored = static_cast<int>(packer::BuildCabinet(p.work + "src", p.cabinet).size());
  if (!WriteScript(p)) return 1;
  std::printf("product: %d files, %.1f MB; 5 links, 1 Internet shortcut file\n", p.stored,
              (bytes + exe.size() * 3 / 2 + readme.size()) / 1048576.0);

  CountingView view;
  std::map<std::string, std::string> runResult, bareResult;
  const bench::Paired paired = bench::Compare(
      41,
      [&] {
        view = CountingView();
        const double s = RunInstall(p, view);
        if (runResult.empty()) runResult = Result(p);
        return s;
      },
      [&] {
        const double s = RunBare(p);
        if (bareResult.empty()) bareResult = Result(p);
        return s;
      });
  // An upgrade: the same product installed again over itself, each side over
  // what it had installed.
  const bench::Paired upgraded = bench::Compare(
      21,
      [&] {
        view = CountingView();
        if (RunInstall(p, view) < 0) return -1.0;
        view = CountingView();
        return RunInstall(p, view, true);
      },
      [&] {
        if (RunBare(p) < 0) return -1.0;
        return RunBare(p, true);
      });
  Clear(p);
  bench::RemoveTree(p.work);

  std::printf("install run: %ld repaints counted (%ld progress steps), %ld folder dialogs\n",
              view.repaints, view.steps, view.folderDialogs);
  // The stored files, the five links, the .url file and the Apps & Features entry.
  if (runResult != bareResult || runResult.size() != size_t(p.stored) + 5 + 1 + 1) {
    std::printf("the two sides left different results (%zu and %zu entries)\n", runResult.size(),
                bareResult.size());
    for (const auto& [k, v] : runResult)
      if (bareResult.count(k) == 0 || bareResult[k] != v)
        std::printf("  run only or differing: %s %s\n", k.c_str(), v.c_str());
    for (const auto& [k, v] : bareResult)
      if (runResult.count(k) == 0) std::printf("  baseline only: %s %s\n", k.c_str(), v.c_str());
    return 1;
  }
  // The journal records each file before it is made, into a mapped view of
  // its file: a copy into memory a file, no call into the system.
  const int rc =
      bench::Report("install run", "bare extraction + links and entry made directly", paired,
                    1.05) |
      bench::Report("upgrade install run", "the same renames, extraction, links and entry",
                    upgraded, 1.10);
  CoUninitialize();
  return rc;
}
