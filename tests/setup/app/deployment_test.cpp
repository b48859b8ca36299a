// Deployment as a software-distribution tool sees it: setup.exe /S and the
// entry's QuietUninstallString started as processes, judged by their exit codes,
// by Wine's own Apps & Features client (uninstaller --list) and by the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CommandLine.h"
#include "ExitCodes.h"
#include "ITools.h"
#include "Journal.h"
#include "UninstallEntry.h"
#include "app_helpers.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "support/external_app.h"
#include "support/temp_dir.h"

using namespace testsupport;
using namespace setuptest;

namespace {

const std::string kBin = QUORVEL_BIN;

std::string RemovalPackage(const std::string& script) {
  const std::string bare = ReadFile(kBin + "remover.exe");
  const std::string bmp = MakeBitmapFile(164, 314);
  return bare + bmp + script + Le32(static_cast<uint32_t>(bare.size())) +
         Le32(static_cast<uint32_t>(bmp.size())) + Le32(static_cast<uint32_t>(script.size())) +
         Le32(0);
}

// The products Wine's Apps & Features lists: "key|||name" lines.
std::vector<std::string> WineListing() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {"no pipe"};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  char command[] = "uninstaller.exe --list";
  const BOOL started =
      CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  std::string out;
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
      out.append(buffer, got);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool Listed(const std::string& key, const std::string& name) {
  const auto lines = WineListing();
  return std::find(lines.begin(), lines.end(), key + "|||" + name) != lines.end();
}


// A product of the real cleaner, its library and a packed removal program,
// installed under a test root.
class Deployment : public ::testing::Test {
 protected:
  TempDir dir;
  std::string title = UniqueName();
  std::string root = dir / "root\\";
  std::string app = root + "Prod";
  std::string pkg = dir / "pkg\\setup.exe";
  std::string log = dir / "deploy.log";
  std::vector<std::string> extraKeys;

  void SetUp() override {
    MakeFolder(dir / "pkg");
    MakeFolder(dir / "files");
    MakeFolder(dir / "files\\Prod");
    WriteFile(dir / "files\\Prod\\quorvl32.exe", ReadFile(kBin + "quorvl32.exe"));
    WriteFile(dir / "files\\Prod\\dlgkit.dll", ReadFile(kBin + "dlgkit.dll"));
  }
  void TearDown() override {
    RemoveAll(ProgramsFolder() + title);
    RemoveAll(DelSlash(root));
    RemoveEntry(title);
    for (const std::string& key : extraKeys) RemoveEntry(key);
  }

  // Setup and removal scripts that agree; groups is the setup script's [Groups].
  std::string SetupScript(const std::string& setup, const std::string& groups) const {
    return "[Setup]\r\n" + setup + "Root=" + root + "\r\nAppFolder=Prod\r\nStoredObjects=3\r\n" +
           groups;
  }
  void Pack(const std::string& setup, const std::string& groups, const std::string& removalScript) {
    WriteFile(dir / "files\\Prod\\remover.exe", RemovalPackage(removalScript));
    packer::BuildCabinet(dir / "files", dir / "data.cab");
    WriteFile(pkg, MakePackage(ReadFile(kBin + "setup.exe"), MakeBitmapFile(164, 314),
                               SetupScript(setup, groups), ReadFile(dir / "data.cab")));
  }
  void PackProduct(const std::string& groups =
                       "[Groups]\r\nSCount=1\r\n"
                       "Shortcut.0=Q,,Prod\\quorvl32.exe,,Prod,,0,1,0,\r\n") {
    Pack("Title=" + title + "\r\nPublisher=Quorvel Tests\r\n", groups,
         "[Setup]\r\nTitle=" + title + "\r\nRoot=" + root + "\r\nAppFolder=Prod\r\n");
  }

  // Runs a command line to its end as a distribution tool does: its exit code,
  // once every program it started has ended too.
  int Run(const std::string& commandLine) {
    ExternalApp p;
    const bool started = p.StartCommand(commandLine, dir.path());
    const DWORD why = GetLastError();
    EXPECT_TRUE(started) << commandLine << ": error " << why;
    if (!started) return -1;
    const int code = p.WaitExit(120000);
    EXPECT_TRUE(p.WaitDescendantsExit(120000));
    EXPECT_TRUE(p.WindowCaptions().empty());
    return code;
  }
  int Install() { return Run(QuoteArgument(pkg) + " /S"); }
  // "linked logs" in the test folder: a link to "log target".
  void LinkedLogFolder() {
    MakeFolder(dir / "log target");
    if (!Exists(dir / "linked logs")) {
      ASSERT_TRUE(MakeFolderLink(dir / "linked logs", dir / "log target"));
    }
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do
      if (std::string(d.cFileName) != "." && std::string(d.cFileName) != "..")
        names.push_back(d.cFileName);
    while (FindNextFileA(h, &d));
    FindClose(h);
    return names;
  }
  // The entry's own quiet removal command, with a log and further switches.
  int Remove(const std::string& key, const std::string& switches = "") {
    TUninstallEntry entry;
    EXPECT_TRUE(ReadUninstallEntry(key, entry)) << key;
    DeleteFileA(log.c_str());
    return Run(entry.QuietUninstallString + " " + QuoteArgument("/LOG=" + log) +
               (switches.empty() ? "" : " " + switches));
  }
};

// With the installed cleaner running, the removal names it and removes
// nothing, the entry and the links included; with /CLOSEAPPLICATIONS the same
// command closes the cleaner and removes everything.
TEST_F(Deployment, SilentRemovalWhileTheCleanerRunsRemovesNothingUnlessAskedToCloseIt) {
  PackProduct();
  ASSERT_EQ(Install(), exitcode::kDone);
  ASSERT_TRUE(Listed(title, title));
  const std::string group = ProgramsFolder() + title;
  const std::vector<std::string> groupBefore = Names(group);
  ASSERT_FALSE(groupBefore.empty());

  ExternalApp cleaner;
  ASSERT_TRUE(cleaner.Start(app + "\\quorvl32.exe", app));
  HWND wizard = cleaner.WaitWindow("Quorvel", 60000);
  ASSERT_NE(wizard, nullptr);

  const std::vector<std::string> before = Names(app);
  EXPECT_EQ(Remove(title), exitcode::kFileInUse);
  const auto lines = LogLines(log);
  ASSERT_FALSE(lines.empty()) << ReadFile(log);
  EXPECT_EQ(lines.front(), "In use by a running program: \"Quorvel\" (" + app + "\\quorvl32.exe)");
  EXPECT_EQ(lines.back(),
            "Programs hold files of this run: nothing was changed. Close them, or run again "
            "with /CLOSEAPPLICATIONS.");
  EXPECT_TRUE(Listed(title, title));
  EXPECT_EQ(Names(group), groupBefore);
  EXPECT_TRUE(Exists(app + "\\quorvl32.exe"));
  EXPECT_TRUE(Exists(app + "\\remover.exe"));  // what the entry starts
  // Nothing of it went (the removal writes its script beside itself as it starts).
  std::vector<std::string> after = Names(app);
  after.erase(std::remove(after.begin(), after.end(), "remover.inf"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(cleaner.Running());

  EXPECT_EQ(Remove(title, "/CLOSEAPPLICATIONS"), exitcode::kDone) << ReadFile(log);
  EXPECT_NE(cleaner.WaitExit(60000), -1);
  EXPECT_EQ(LogLines(log).back(), "Done.");
  EXPECT_FALSE(Exists(app));
  // The links it names go (this removal script names no shortcut lines).
  EXPECT_FALSE(Exists(group + "\\UnInstall " + title + ".lnk"));
  EXPECT_FALSE(Listed(title, title));
}

// Another install's entry under the title's key, or a package without a Title:
// the product takes a key of its own, both are listed, and the other entry is
// the same byte for byte after install and removal.
TEST_F(Deployment, AnotherInstallsEntryIsNeverTouchedAndBothAreListed) {
  TUninstallEntry other;
  other.DisplayName = "Other " + title;
  other.UninstallString = "\"C:\\Other\\remover.exe\"";
  other.Publisher = "Other Makers";
  other.URLInfoAbout = "https://other.example/";
  other.DisplayVersion = "9.9";
  other.InstallLocation = "C:\\Other";
  const struct {
    const char* kind;
    std::string setup, removal;  // the scripts' [Setup] lines before Root
    std::string otherKey;        // another install's entry there before
    std::string name;            // what the product is listed as
  } cases[] = {
      {"title's key taken", "Title=" + title + "\r\n", "[Setup]\r\nTitle=" + title + "\r\n", title,
       title},
      {"no Title", "", "[Setup]\r\n", "Application", "Application"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(WriteUninstallEntry(c.otherKey, other), "");
    extraKeys.push_back(c.otherKey);
    const std::string before = KeyBytes(c.otherKey);
    Pack(c.setup, "", c.removal + "Root=" + root + "\r\nAppFolder=Prod\r\n");
    ASSERT_EQ(Install(), exitcode::kDone);
    EXPECT_EQ(KeyBytes(c.otherKey), before);
    const std::vector<std::string> keys = UninstallKeyNames(c.name, false, app);
    ASSERT_EQ(keys.size(), 1u);
    extraKeys.push_back(keys[0]);
    EXPECT_TRUE(Listed(c.otherKey, other.DisplayName));
    EXPECT_TRUE(Listed(keys[0], c.name));

    // Installed again into the same folder: the same key, one entry.
    ASSERT_EQ(Install(), exitcode::kDone);
    const auto listing = WineListing();
    EXPECT_EQ(std::count_if(listing.begin(), listing.end(),
                            [&](const std::string& l) {
                              // The whole name: earlier runs' products may share its start.
                              const std::string shown = "|||" + c.name;
                              return l.size() >= shown.size() &&
                                     l.compare(l.size() - shown.size(), shown.size(), shown) == 0;
                            }),
              1)
        << [&] {
             std::string all;
             for (const std::string& l : listing) all += l + "\n";
             return all;
           }();

    EXPECT_EQ(Remove(keys[0]), exitcode::kDone);
    EXPECT_FALSE(Exists(app));
    EXPECT_FALSE(Listed(keys[0], c.name));
    EXPECT_EQ(KeyBytes(c.otherKey), before);
    EXPECT_TRUE(Listed(c.otherKey, other.DisplayName));
    RemoveEntry(c.otherKey);
  }
}

// A package without shortcut lines makes no links, and is listed all the same.
TEST_F(Deployment, APackageWithoutShortcutLinesIsListed) {
  PackProduct("");
  ASSERT_EQ(Install(), exitcode::kDone);
  EXPECT_FALSE(Exists(ProgramsFolder() + title));
  EXPECT_TRUE(Listed(title, title));
  EXPECT_EQ(Remove(title), exitcode::kDone);
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Listed(title, title));
}

// Each form of /LOG= as a silent run of either program meets it. A log that is
// taken lets the run go on to its own end (here a program without a whole
// package: code 2, said in the log); a refused one ends the run at once with
// code 8, and where the path could have led nothing lies or changed.
TEST_F(Deployment, LogPathsAreJudgedByTheFileNotByItsName) {
  PackProduct();
  std::string damaged = ReadFile(pkg);
  damaged.resize(damaged.size() - 30);
  WriteFile(pkg, damaged);
  MakeFolder(dir / "bare");
  const std::string bareRemover = dir / "bare\\remover.exe";
  WriteFile(bareRemover, ReadFile(kBin + "remover.exe"));
  MakeFolder(dir / "logs");
  MakeFolder(dir / "windows");
  WriteFile(dir / "windows\\win.ini", "; for 16-bit app support\r\n[fonts]\r\n");
  const std::string winIni = ReadFile(dir / "windows\\win.ini");
  LinkedLogFolder();
  for (const std::string& program : {pkg, bareRemover}) {
    const std::string name = program == pkg ? "setup.log" : "remove.log";
    ASSERT_TRUE(MakeHardLink(dir / "logs\\hard-" + name, dir / "windows\\win.ini"));
    WriteFile(dir / "logs\\old-" + name, "earlier\r\n");
    const struct {
      const char* kind;
      std::string path;
      int code;
      std::string file;    // where the path could lead
      std::string before;  // what is there before the run; "none": nothing
    } cases[] = {
        {"plain new path", dir / "logs\\" + name, exitcode::kDamagedPackage, dir / "logs\\" + name,
         "none"},
        {"existing plain file", dir / "logs\\old-" + name, exitcode::kDamagedPackage,
         dir / "logs\\old-" + name, "earlier\r\n"},
        {"a folder link in a parent", dir / "linked logs\\" + name, exitcode::kLogRefused,
         dir / "log target\\" + name, "none"},
        {"an NT path through a link", "\\??\\" + dir / "linked logs\\nt-" + name,
         exitcode::kLogRefused, dir / "log target\\nt-" + name, "none"},
        {"the global root", "\\\\?\\GLOBALROOT\\??\\" + dir / "logs\\global-" + name,
         exitcode::kLogRefused, dir / "logs\\global-" + name, "none"},
        {"a hard link to win.ini", dir / "logs\\hard-" + name, exitcode::kLogRefused,
         dir / "windows\\win.ini", winIni},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(name + ": " + c.kind);
      EXPECT_EQ(Run(QuoteArgument(program) + " /S " + QuoteArgument("/LOG=" + c.path)), c.code);
      if (c.code == exitcode::kLogRefused) {
        if (c.before == "none")
          EXPECT_FALSE(Exists(c.file));
        else
          EXPECT_EQ(ReadFile(c.file), c.before);
      } else {
        // The run's error follows what was there.
        const std::string now = ReadFile(c.file);
        const std::string before = c.before == "none" ? "" : c.before;
        EXPECT_EQ(now.substr(0, before.size()), before);
        EXPECT_GT(now.size(), before.size() + 2) << now;
      }
    }
    EXPECT_EQ(ReadFile(dir / "logs\\hard-" + name), winIni);
  }
  EXPECT_TRUE(Names(dir / "log target").empty());
}

// "<program>.local" beside either program, a file or a folder, ends a silent
// run before it does anything, with code 10 and the reason in the log; without
// it the run is as always.
TEST_F(Deployment, ALocalRedirectionBesideEitherProgramEndsItsRun) {
  PackProduct();
  const std::string good = ReadFile(pkg);
  const struct {
    const char* kind;
    std::function<void(const std::string&)> arrange;  // given the .local path
    int code;
  } cases[] = {
      {"absent", [](const std::string&) {}, exitcode::kDone},
      {"a file", [](const std::string& local) { WriteFile(local, ""); },
       exitcode::kLocalRedirection},
      {"a folder",
       [](const std::string& local) {
         MakeFolder(local);
         WriteFile(local + "\\comctl32.dll", "MZ");
       },
       exitcode::kLocalRedirection},
  };
  for (const bool setup : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(setup ? "setup: " : "removal: ") + c.kind);
      RemoveAll(DelSlash(root));
      RemoveEntry(title);
      RemoveAll(pkg + ".local");
      WriteFile(pkg, good);
      if (!setup) {
        ASSERT_EQ(Install(), exitcode::kDone);
      }
      const std::string exe = setup ? pkg : app + "\\remover.exe";
      c.arrange(exe + ".local");
      DeleteFileA(log.c_str());
      EXPECT_EQ(Run(QuoteArgument(exe) + " /S " + QuoteArgument("/LOG=" + log)), c.code);
      const std::vector<std::string> lines = LogLines(log);
      if (c.code == exitcode::kLocalRedirection) {
        const std::string name = setup ? "setup.exe" : "remover.exe";
        EXPECT_EQ(lines, std::vector<std::string>{name + ".local lies beside this program; "
                                                         "Windows would load libraries from it. "
                                                         "Delete it and run the program again."});
        // Nothing installed, nothing removed.
        EXPECT_EQ(Exists(app + "\\quorvl32.exe"), !setup);
        EXPECT_EQ(Listed(title, title), !setup);
      } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Done.");
        EXPECT_EQ(Exists(app + "\\quorvl32.exe"), setup);
        EXPECT_EQ(Listed(title, title), setup);
      }
    }
  }
  // With the windows: an error box says the same, and the program ends with 10
  // once it is closed.
  for (const std::string& exe : {pkg, app + "\\remover.exe"}) {
    SCOPED_TRACE(exe + ", with the windows");
    MakeFolder(exe + ".local");
    ExternalApp program;
    ASSERT_TRUE(program.Start(exe, dir.path()));
    const HWND box = program.WaitWindow("Error", 60000);
    ASSERT_NE(box, nullptr);
    const std::string name = exe == pkg ? "setup.exe" : "remover.exe";
    const std::vector<std::string> texts = ControlTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        name + ".local lies beside this program; Windows would load libraries "
                               "from it. Delete it and run the program again."),
              texts.end());
    ASSERT_TRUE(PostButton(box, "OK"));
    EXPECT_EQ(program.WaitExit(60000), exitcode::kLocalRedirection);
    EXPECT_TRUE(Exists(app + "\\quorvl32.exe"));
    RemoveAll(exe + ".local");
  }
}

// Every exit code of the two programs, each from a case of its own.
TEST_F(Deployment, EachExitCodeFromItsOwnCase) {
  PackProduct();
  const std::string good = ReadFile(pkg);
  std::string damaged = good;
  damaged.resize(damaged.size() - 30);
  damaged += good.substr(good.size() - 20);
  const std::string unpack = UnpackFolderPath();
  auto setupWith = [&](const std::string& groups, const std::string& setupLines) {
    Pack("Title=" + title + "\r\n" + setupLines, groups,
         "[Setup]\r\nTitle=" + title + "\r\nRoot=" + root + "\r\nAppFolder=Prod\r\n");
    return ReadFile(pkg);
  };
  const std::string removal =
      "[Setup]\r\nTitle=" + title + "\r\nRoot=" + root + "\r\nAppFolder=Prod\r\n";
  HANDLE held = INVALID_HANDLE_VALUE;

  const struct Case {
    const char* kind;
    bool setup;           // setup.exe /S of pkg; else the installed remover.exe /S
    std::string program;  // the package, or the removal program's bytes
    std::function<void()> arrange;
    int code;
    std::string logAt = "";  // the /LOG= path when not the usual one
  } cases[] = {
      {"installed", true, good, [] {}, exitcode::kDone},
      {"removed", false, RemovalPackage(removal), [] {}, exitcode::kDone},
      {"remover.inf cannot be written", false, RemovalPackage(removal),
       [&] { MakeFolder(app + "\\remover.inf"); }, exitcode::kOtherError},
      {"damaged package", true, damaged, [] {}, exitcode::kDamagedPackage},
      {"removal program without its package", false, ReadFile(kBin + "remover.exe"), [] {},
       exitcode::kDamagedPackage},
      {"picture no bitmap", true,
       MakePackage(ReadFile(kBin + "setup.exe"), "BM" + std::string(80, 'z'),
                   SetupScript("Title=" + title + "\r\n", ""), ReadFile(dir / "data.cab")),
       [] {}, exitcode::kUnpacking},
      {"script without Root", true,
       MakePackage(ReadFile(kBin + "setup.exe"), MakeBitmapFile(164, 314),
                   "[Setup]\r\nTitle=" + title + "\r\nAppFolder=Prod\r\n",
                   ReadFile(dir / "data.cab")),
       [] {}, exitcode::kScript},
      {"bad desktop link line", false,
       RemovalPackage(removal + "[Groups]\r\nDesktopIcon=x,,a,,,,seven,1,0,\r\n"), [] {},
       exitcode::kScript},
      {"damaged cabinet", true,
       MakePackage(ReadFile(kBin + "setup.exe"), MakeBitmapFile(164, 314),
                   SetupScript("Title=" + title + "\r\n", ""), std::string(200, 'x')),
       [] {}, exitcode::kExtraction},
      {"a link in the way of the web shortcut", true,
       setupWith("[Additional]\r\nURL=https://q.example/\r\n", ""),
       [&] {
         MakeFolder(root);
         MakeFolder(app);
         MakeFolder(dir / "elsewhere");
         ASSERT_TRUE(MakeFolderLink(app + "\\" + title + ".url", dir / "elsewhere"));
       },
       exitcode::kExtraction},
      {"folder to be chosen", true, setupWith("", "SelAppFolder=1\r\n"), [] {}, exitcode::kNoRoom},
      {"upgrade over a file in use", true, good,
       [&] {
         MakeFolder(root);
         MakeFolder(app);
         WriteFile(app + "\\dlgkit.dll", "old");
         held = CreateFileA((app + "\\dlgkit.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
       },
       exitcode::kFileInUse},
      {"removal of a file in use", false, RemovalPackage(removal),
       [&] {
         held = CreateFileA((app + "\\dlgkit.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
       },
       exitcode::kFileInUse},
      // Wine opens a folder link's target in its place, so the removal cannot
      // take the link as itself: it stays, and so does everything.
      {"removal of a folder link that opens as its target", false, RemovalPackage(removal),
       [&] {
         MakeFolder(dir / "link target");
         ASSERT_TRUE(MakeFolderLink(app + "\\linked", dir / "link target"));
       },
       exitcode::kNotRemoved},
      {"setup's log through a link", true, good, [&] { LinkedLogFolder(); }, exitcode::kLogRefused,
       dir / "linked logs\\setup.log"},
      {"removal's log through a link", false, RemovalPackage(removal), [&] { LinkedLogFolder(); },
       exitcode::kLogRefused, dir / "linked logs\\remove.log"},
      {"a .local folder beside the setup", true, good, [&] { MakeFolder(pkg + ".local"); },
       exitcode::kLocalRedirection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(DelSlash(root));
    RemoveAll(unpack);
    RemoveAll(pkg + ".local");
    std::string exe = pkg;
    if (!c.setup) {
      // Installed as the setup leaves it, the removal program this case's own.
      WriteFile(pkg, good);
      ASSERT_EQ(Install(), exitcode::kDone);
      exe = app + "\\remover.exe";
      WriteFile(exe, c.program);
    } else {
      WriteFile(pkg, c.program);
    }
    c.arrange();
    DeleteFileA(log.c_str());
    const std::string logPath = c.logAt.empty() ? log : c.logAt;
    EXPECT_EQ(Run(QuoteArgument(exe) + " /S " + QuoteArgument("/LOG=" + logPath)), c.code)
        << ReadFile(log);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    if (c.code == exitcode::kLogRefused) {
      // Nothing written through the link, nothing installed or removed.
      EXPECT_TRUE(Names(dir / "log target").empty()) << c.kind;
      EXPECT_EQ(Exists(app + "\\remover.exe"), !c.setup) << c.kind;
    } else if (c.code != exitcode::kDone) {
      // Each failure says what it was in the log.
      EXPECT_NE(ReadFile(log), "") << c.kind;
    }
  }
  RemoveAll(unpack);
  RemoveAll(app + "\\linked");
}

}  // namespace

// One setup or removal of a product at a time, whichever program runs it:
// while another run holds the product folder's lock (the test holds it, as a
// run would), a silent setup and a silent removal end at once with 11, say
// why in their log and change nothing; once it is free, both do their work.
TEST_F(Deployment, AnotherRunOfTheProductEndsSetupAndRemovalAtOnce) {
  PackProduct();
  const std::vector<std::string> busy = {"Another setup or removal of " + title +
                                         " is under way. Wait for it to end, then run this "
                                         "one again."};
  {
    TRunLock other;
    ASSERT_TRUE(other.Take(app));
    DeleteFileA(log.c_str());
    EXPECT_EQ(Run(QuoteArgument(pkg) + " /S " + QuoteArgument("/LOG=" + log)),
              exitcode::kAnotherRun);
    EXPECT_EQ(LogLines(log), busy);
    EXPECT_FALSE(Exists(root));
    EXPECT_FALSE(Listed(title, title));
  }
  ASSERT_EQ(Install(), exitcode::kDone);
  {
    TRunLock other;
    ASSERT_TRUE(other.Take(app + "\\"));  // any name of the folder
    EXPECT_EQ(Remove(title), exitcode::kAnotherRun);
    EXPECT_EQ(LogLines(log), busy);
    EXPECT_EQ(ReadFile(app + "\\quorvl32.exe"), ReadFile(kBin + "quorvl32.exe"));
    EXPECT_TRUE(Exists(ProgramsFolder() + title + "\\Q.lnk"));
    EXPECT_TRUE(Listed(title, title));
  }
  EXPECT_EQ(Remove(title), exitcode::kDone);
  EXPECT_FALSE(Exists(app));
}

// Two silent installs of one package started together (a double click and a
// deployment tool): both end with 0, or one with 0 and the other with 11, and
// they leave one whole install and no journal.
TEST_F(Deployment, TwoSilentInstallsStartedTogetherLeaveOneWholeInstall) {
  PackProduct();
  ExternalApp first, second;
  ASSERT_TRUE(first.StartCommand(QuoteArgument(pkg) + " /S", dir.path()));
  ASSERT_TRUE(second.StartCommand(QuoteArgument(pkg) + " /S", dir.path()));
  const int a = first.WaitExit(120000), b = second.WaitExit(120000);
  EXPECT_EQ(std::min(a, b), exitcode::kDone) << a << " " << b;
  EXPECT_TRUE(std::max(a, b) == exitcode::kDone || std::max(a, b) == exitcode::kAnotherRun)
      << a << " " << b;
  EXPECT_EQ(ReadFile(app + "\\quorvl32.exe"), ReadFile(kBin + "quorvl32.exe"));
  EXPECT_EQ(ReadFile(app + "\\dlgkit.dll"), ReadFile(kBin + "dlgkit.dll"));
  EXPECT_TRUE(Exists(app + "\\remover.exe"));
  EXPECT_TRUE(Exists(ProgramsFolder() + title + "\\Q.lnk"));
  EXPECT_TRUE(Listed(title, title));
  EXPECT_FALSE(Exists(JournalFolderFor(app)));
  EXPECT_FALSE(Exists(KeptJournalFolderFor(app)));
}
