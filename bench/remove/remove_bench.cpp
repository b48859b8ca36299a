// The removal run (RunRemoval, as UnInstall runs it: every link and file moved
// into the journal's backups first, the backups deleted at the end) against a
// bare delete of the same product: the tree deleted file by file, the links
// and the group folder deleted, the entry's key deleted. Both sides start from
// the same product, made outside the timing, and leave nothing of it; the
// bench checks that each time.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ITools.h"
#include "UninstallEntry.h"
#include "bench_common.h"
#include "removal_run.h"

using namespace remover;

namespace {

class SilentView : public IRemovalView {
 public:
  void ShowProgressComplete() override {}
  void ShowFinished(const std::string&) override {}
  // The bench's product runs nothing; a program found would stop the run.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>&, bool) override {
    return TInUseAnswer::Cancel;
  }
};

struct Product {
  std::string root;  // ends in a backslash
  std::string title, app, group, desktopLink;
};

// The group's links, as the setup names them.
std::vector<std::string> LinkNames(const Product& p) {
  return {"BenchApp", "Read Me", "UnInstall " + p.title, "Go to " + p.title};
}

// A shell link file as the removal judges one: its header, then some bytes.
bool WriteLink(const std::string& path) {
  std::string bytes(76, '\0');
  const unsigned char header[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0,
                                    0,    0, 0xC0, 0,   0,    0,    0, 0, 0, 0x46};
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<char>(header[i]);
  return bench::WriteBytes(path, bytes.data(), bytes.size());
}

// A product of 1,000 files in ten folders with its program and removal
// program, a group of four links, a desktop link and its entry.
bool Install(const Product& p) {
  const std::string app = p.app + "\\";
  if (bench::MakeFiles(app, 1000, 10, 2048, 40000) == 0) return false;
  const std::string exe(300000, 'x');
  bench::WriteBytes(app + "app.exe", exe.data(), exe.size());
  bench::WriteBytes(app + "remover.exe", exe.data(), exe.size() / 2);
  CreateDirectoryA(p.group.c_str(), nullptr);
  for (const std::string& name : LinkNames(p))
    if (!WriteLink(p.group + "\\" + name + ".lnk")) return false;
  if (!WriteLink(p.desktopLink)) return false;
  TUninstallEntry entry;
  entry.DisplayName = p.title;
  entry.InstallLocation = p.app;
  return WriteUninstallEntry(p.title, entry).empty();
}

bool Gone(const Product& p) {
  TUninstallEntry entry;
  return ListedAttributes(p.app) == INVALID_FILE_ATTRIBUTES &&
         ListedAttributes(p.group) == INVALID_FILE_ATTRIBUTES &&
         ListedAttributes(p.desktopLink) == INVALID_FILE_ATTRIBUTES &&
         !ReadUninstallEntry(p.title, entry);
}

double RunRemovalSide(const Product& p) {
  if (!Install(p)) return -1;
  TRemovalScript script;
  script.Title = p.title;
  script.Titled = true;
  script.Root = p.root;
  script.AppFolder = "BenchApp";
  script.AppGroup = p.title;
  script.DesktopIcon = p.title + ",Runs it,BenchApp\\app.exe,,,BenchApp\\app.exe,0,1,0,";
  script.Shortcuts = {"BenchApp,Runs it,BenchApp\\app.exe,,,,0,1,0,",
                      "Read Me,Read me,BenchApp\\Readme.txt,,,,0,1,0,"};
  SilentView view;
  bool finished = false;
  TRemovalResult result;
  const double s = bench::Seconds([&] { result = RunRemoval(script, view, finished); });
  return result.Left.empty() && Gone(p) ? s : -1;
}

double RunBareSide(const Product& p) {
  if (!Install(p)) return -1;
  const double s = bench::Seconds([&] {
    for (const std::string& name : LinkNames(p))
      DeleteFileA((p.group + "\\" + name + ".lnk").c_str());
    RemoveDirectoryA(p.group.c_str());
    DeleteFileA(p.desktopLink.c_str());
    bench::RemoveTree(p.app);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + p.title).c_str());
  });
  return Gone(p) ? s : -1;
}

}  // namespace

int main() {
  Product p;
  const std::string work = bench::WorkFolder("quorvel_remove_bench");
  bench::RemoveTree(work);
  p.root = work + "root\\";
  if (!bench::MakeFolders(p.root)) return 1;
  p.title = "Quorvel Remove Bench " + std::to_string(GetCurrentProcessId());
  p.app = p.root + "BenchApp";
  p.group = AddSlash(SpecialFolderPath("CommonPrograms")) + p.title;
  p.desktopLink = AddSlash(SpecialFolderPath("CommonDesktopDir")) + p.title + ".lnk";
  if (SpecialFolderPath("CommonPrograms").empty() || SpecialFolderPath("CommonDesktopDir").empty()) {
    std::printf("no all users' Programs or desktop folder\n");
    return 1;
  }
  std::printf("product: 1002 files in 11 folders, 4 group links, 1 desktop link, 1 entry\n");
  const bench::Paired paired =
      bench::Compare(15, [&] { return RunRemovalSide(p); }, [&] { return RunBareSide(p); });
  const int rc = bench::Report("removal", "bare delete of the same product", paired, 1.10);
  bench::RemoveTree(work);
  return rc;
}
