// A silent install as an administrator deploys one: a product of 1,000 files
// (about 23 MB, half text, half noise, in ten folders) packed by the shipped
// PE32 packer.exe with a script that makes two group links and the Apps &
// Features entry, installed by the setup.exe it wrote (/S), a whole PE32
// process, against a bare PE32 process (bench/bare32 --deploy) that extracts
// the same cabinet where it lies in the same package, with the stored dates,
// and makes the same links and entry directly. Each round starts from nothing:
// the installed tree, the links and the entry are removed before each side,
// outside its time. Both sides' results are compared once: every file byte for
// byte, the links' fields, the entry's values. BENCH_SILENT_ROUNDS sets the
// rounds (9); a round of both sides takes about 4 s here.
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "UninstallEntry.h"
#include "bench_common.h"
#include "silent_product.h"

using bench::EnvInt;
using bench::Quoted;

namespace {

using namespace silent_product;
using Result = std::map<std::string, std::string>;

constexpr int kFiles = 1000;
constexpr int kMinDiskSpace = 24000000;

struct Product {
  std::string work, source, root, title, group, script, removalScript, package;
};

// The entry the install writes (in the 32-bit programs' view of the registry).
std::string EntryKey(const Product& p) { return std::string(kUninstallKey) + "\\" + p.title; }

// The setup script, and the removal script stored inside the packed remover.exe.
bool WriteScripts(const Product& p) {
  const std::string line = std::string(kLinkName) + "," + kLinkDescription + "," + kProgram + ",," +
                           kAppFolder + "," + kProgram + ",0,1,0,";
  const std::string common = "[Setup]\r\nTitle=" + p.title + "\r\nPublisher=" + kPublisher +
                             "\r\nRoot=" + p.root + "\r\nAppFolder=" + kAppFolder + "\r\n";
  const std::string groups =
      "\r\n[Groups]\r\nAppGroup=" + p.title + "\r\nSCount=1\r\nShortcut.0=" + line + "\r\n";
  const std::string setup =
      common + "Version=" + kVersion + "\r\nStoredObjects=" + std::to_string(kFiles) +
      "\r\nMinDiskSpace=" + std::to_string(kMinDiskSpace) + "\r\nSelAppFolder=0\r\n" + groups;
  const std::string removal = common + groups;
  return bench::WriteBytes(p.script, setup.data(), setup.size()) &&
         bench::WriteBytes(p.removalScript, removal.data(), removal.size());
}

// Everything either side leaves; the entry lies in the 32-bit programs' view.
void Clear(const Product& p) {
  bench::RemoveTree(p.root);
  bench::RemoveTree(p.group);
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, EntryKey(p).c_str(), KEY_WOW64_32KEY, 0);
}

// The fields a link carries, as one text.
std::string LinkFields(const std::string& file) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return "no shell link object";
  std::string fields = "unreadable";
  IPersistFile* persist = nullptr;
  wchar_t wide[MAX_PATH * 2];
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH * 2);
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(wide, STGM_READ))) {
    char target[MAX_PATH] = "", args[MAX_PATH] = "", folder[MAX_PATH] = "", text[MAX_PATH] = "",
         icon[MAX_PATH] = "";
    int index = 0, show = 0;
    WORD key = 0;
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(args, MAX_PATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetDescription(text, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &index);
    link->GetShowCmd(&show);
    link->GetHotkey(&key);
    fields = std::string(target) + "|" + args + "|" + folder + "|" + text + "|" + icon + "," +
             std::to_string(index) + "|" + std::to_string(show) + "|" + std::to_string(key);
  }
  if (persist) persist->Release();
  link->Release();
  return fields;
}

// The installed files (size, attributes, date), each link's fields and each
// value of the entry; bytes: every product file installed byte for byte.
Result Collect(const Product& p, bool& bytes) {
  Result r;
  bench::Snapshot(p.root.substr(0, p.root.size() - 1), "root\\", r);
  bytes = true;
  for (const auto& [name, info] : r) {
    if (name.compare(0, 5, "root\\") != 0) continue;
    if (!bench::SameFile(p.source + name.substr(5), p.root + name.substr(5))) {
      std::printf("%s differs from the product's file\n", name.c_str());
      bytes = false;
    }
  }
  bench::EachFile(p.group, "",
                  [&](const std::string& path, const std::string& name, const WIN32_FIND_DATAA&) {
                    r["link " + name] = LinkFields(path);
                  });
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EntryKey(p).c_str(), 0,
                    KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
    char name[256];
    BYTE data[2048];
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
      if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
        break;
      r[std::string("entry ") + name] =
          type == REG_DWORD
              ? std::to_string(*reinterpret_cast<DWORD*>(data))
              : std::string(reinterpret_cast<char*>(data), dataSize ? dataSize - 1 : 0);
    }
    RegCloseKey(key);
  }
  return r;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  CoInitialize(nullptr);
  const int rounds = EnvInt("BENCH_SILENT_ROUNDS", 9);
  Product p;
  p.work = bench::WorkFolder("quorvel_silent_bench");
  bench::RemoveTree(p.work);
  p.source = p.work + "files\\";
  p.root = p.work + "root\\";
  p.title = "Quorvel Silent Bench " + std::to_string(GetCurrentProcessId());
  p.group = bench::ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + p.title;
  p.script = p.work + "setup.inf";
  p.removalScript = p.work + "remover.inf";
  p.package = p.work + "SilentSetup.exe";

  // 997 files of 2 KB to 42 KB in ten folders, and the program, the removal
  // program (packed with its script, as a release stores it) and a read-me
  // beside them.
  const std::string app = p.source + kAppFolder + "\\";
  bench::MakeFolders(app);
  const std::string exe(300000, 'x'), readme = "Read me.\r\n";
  bench::MakeFiles(app, kFiles - 3, 10, 2048, 40000);
  bench::WriteBytes(p.source + kProgram, exe.data(), exe.size());
  bench::WriteBytes(app + "Readme.txt", readme.data(), readme.size());
  if (!WriteScripts(p)) return 1;
  const std::string packer = Quoted(bench::HostPath(QUORVEL_PACKER32));
  const std::string removal = packer + " removal --exe " +
                              Quoted(bench::HostPath(QUORVEL_REMOVER32)) + " --bitmap " +
                              Quoted(bench::HostPath(QUORVEL_REMOVER_BITMAP)) + " --script " +
                              Quoted(p.removalScript) + " -o " + Quoted(app + "remover.exe");
  const std::string pack =
      packer + " setup --exe " + Quoted(bench::HostPath(QUORVEL_SETUP32)) + " --bitmap " +
      Quoted(bench::HostPath(QUORVEL_SETUP_BITMAP)) + " --script " + Quoted(p.script) +
      " --files " + Quoted(p.source.substr(0, p.source.size() - 1)) + " -o " + Quoted(p.package);
  if (bench::RunProcess(removal, app + "remover.exe") < 0 || bench::RunProcess(pack, p.package) < 0)
    return 1;
  uint64_t bytes = 0;
  bench::EachFile(p.source.substr(0, p.source.size() - 1), "",
                  [&](const std::string&, const std::string&, const WIN32_FIND_DATAA& d) {
                    bytes += uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
                  });
  std::printf(
      "product: %d files, %.1f MB; package %.1f MB; 2 group links and the entry; %d rounds\n",
      kFiles, bytes / 1e6, bench::FileSize(p.package) / 1e6, rounds);

  // No final backslash inside quotes: it would escape the quote.
  const std::string bare = Quoted(bench::HostPath(QUORVEL_BARE32)) + " --deploy " +
                           Quoted(p.package) + " " + Quoted(p.root.substr(0, p.root.size() - 1)) +
                           " " + Quoted(p.title);
  Result setupResult, bareResult;
  bool setupBytes = false, bareBytes = false;
  const bench::Paired paired = bench::Compare(
      rounds,
      [&] {
        Clear(p);
        const double s = bench::RunProcess(Quoted(p.package) + " /S", "");
        if (s >= 0 && setupResult.empty()) setupResult = Collect(p, setupBytes);
        return s;
      },
      [&] {
        Clear(p);
        const double s = bench::RunProcess(bare, "");
        if (s >= 0 && bareResult.empty()) bareResult = Collect(p, bareBytes);
        return s;
      });
  Clear(p);
  bench::RemoveTree(p.work);

  // Every stored file, the two links and the entry's eleven values (no URL: no
  // URLInfoAbout).
  const size_t expected = kFiles + 2 + 11;
  const bool same = setupResult == bareResult && setupResult.size() == expected;
  if (!same) {
    std::printf("the two sides left different results (%zu and %zu entries, %zu expected)\n",
                setupResult.size(), bareResult.size(), expected);
    for (const auto& [k, v] : setupResult)
      if (bareResult.count(k) == 0 || bareResult[k] != v)
        std::printf("  setup only or differing: %s = %s\n", k.c_str(), v.c_str());
    for (const auto& [k, v] : bareResult)
      if (setupResult.count(k) == 0 || setupResult[k] != v)
        std::printf("  baseline only or differing: %s = %s\n", k.c_str(), v.c_str());
  }
  if (getenv("BENCH_DEBUG"))
    for (const auto& [k, v] : setupResult)
      if (k.compare(0, 5, "root\\") != 0) std::printf("  %s = %s\n", k.c_str(), v.c_str());
  if (!setupBytes || !bareBytes) std::printf("an installed file differs from the product's\n");
  const int rc = bench::Report("setup.exe /S, 1,000 files (PE32)",
                               "bare PE32: FDI in place, links, entry", paired, 1.10);
  CoUninitialize();
  return rc || !same || !setupBytes || !bareBytes ? 1 : 0;
}
