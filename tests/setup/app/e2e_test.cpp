// End to end: packages made by packer.exe, started as processes and driven from
// outside by window captions and button texts; then what is on disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CommandLine.h"
#include "ITools.h"
#include "Journal.h"
#include "UninstallEntry.h"
#include "app_helpers.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "support/external_app.h"
#include "support/gui.h"
#include "support/temp_dir.h"

using namespace testsupport;
using namespace setuptest;

namespace {

// File names are appended without a separator, so QUORVEL_BIN has to end in a backslash or slash.
const std::string kBin = QUORVEL_BIN;
const std::string kSetupExe = kBin + "setup.exe";
const std::string kPacker = kBin + "packer.exe";

// A process we started; ended if a test leaves it running.
struct Process {
  // Zeroed, so that a Process whose Start failed has a null hProcess and the destructor leaves it
  // alone. Copying is deleted because two copies would close the same handles twice.
  PROCESS_INFORMATION pi{};
  Process() = default;
  Process(const Process&) = delete;
  ~Process() {
    if (pi.hProcess) {
      // A wait of 0 ms only polls: WAIT_TIMEOUT means the program still runs. It has to be ended
      // before its handle is closed, as the handle is what TerminateProcess needs.
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 9);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  // Waits up to ms for the end; Exited(0) is a plain poll that returns at once.
  bool Exited(DWORD ms) const { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
  // Meaningful only after Exited returned true; for a running process Windows reports STILL_ACTIVE
  // (259) here.
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
};

// The program path is quoted here, but args goes in as it is, so callers quote arguments that
// contain spaces. CreateProcessA takes a writable command line, hence line.data() on a local
// string.
bool Start(Process& p, const std::string& exe, const std::string& args = "") {
  std::string line = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  return CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &p.pi);
}

// GetWindowText does not fetch the text of controls in another process, so WM_GETTEXT is sent
// instead. The timeout keeps a hung program from blocking the test: after 5 seconds, or on
// failure, the result is an empty string. Texts longer than 2047 characters are cut.
std::string TextOf(HWND h) {
  char text[2048] = "";
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &n))
    return "";
  return std::string(text, n);
}

// Carries the wanted process id into the EnumWindows callback and the matching windows back out.
struct Found {
  DWORD pid;
  std::vector<HWND> windows;
};
// Returning TRUE keeps the enumeration going, so one process can yield several windows, such as
// the main window and a message box.
BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == f->pid && IsWindowVisible(h)) f->windows.push_back(h);
  return TRUE;
}
std::vector<HWND> VisibleWindows(DWORD pid) {
  Found f{pid, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&f));
  return f.windows;
}

// Waits for a visible top-level window of the process with this caption.
HWND WaitWindow(const Process& p, const std::string& caption, DWORD ms = 20000) {
  // Only the sleeps are counted, so a slow TextOf makes the real wait longer than ms.
  for (DWORD waited = 0; waited < ms; waited += 50) {
    for (HWND h : VisibleWindows(p.pi.dwProcessId))
      if (TextOf(h) == caption) return h;
    // A program that has ended can show no window any more, so the wait stops early with null
    // instead of using up its time.
    if (p.Exited(0)) return nullptr;
    Sleep(50);
  }
  return nullptr;
}

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}
// EnumChildWindows also walks into children of children, so controls nested in panels are found.
std::vector<HWND> Children(HWND top) {
  std::vector<HWND> all;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&all));
  return all;
}
// Finds the first visible control whose text matches exactly. Access-key marks are part of the
// text, which is why message-box buttons are looked up as "&No" and "&Yes".
HWND Child(HWND top, const std::string& text) {
  for (HWND h : Children(top))
    if (IsWindowVisible(h) && TextOf(h) == text) return h;
  return nullptr;
}
bool HasText(HWND top, const std::string& text) { return Child(top, text) != nullptr; }
// The texts of the visible static controls (labels and message-box texts).
std::string StaticTexts(HWND top) {
  std::string all;
  for (HWND h : Children(top)) {
    char cls[64] = "";
    GetClassNameA(h, cls, sizeof cls);
    // Hidden labels and other control classes are left out. Each text kept gets a "\n", so a box
    // with the one label "X" reads as "X\n", and comparisons have to include that line end.
    if (!IsWindowVisible(h) || lstrcmpiA(cls, "Static") != 0) continue;
    const std::string text = TextOf(h);
    if (!text.empty()) all += text + "\n";
  }
  return all;
}
// The click is posted, not sent: a sent click would not return while the handler shows a modal
// box. True therefore means that the button was found and the message queued, not that the click
// was handled, so callers wait for its effect afterwards.
bool Press(HWND top, const std::string& caption) {
  HWND b = Child(top, caption);
  return b && PostMessageA(b, BM_CLICK, 0, 0);
}
// Runs a program to its end, noting every visible window it showed meanwhile.
DWORD RunToEnd(const std::string& exe, const std::string& args, std::vector<std::string>& seen,
               DWORD ms = 60000);

// Polls every 50 ms and asks once more after the time is up, so a condition that became true
// during the last sleep still counts.
bool WaitFor(const std::function<bool()>& pred, DWORD ms = 20000) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (pred()) return true;
    Sleep(50);
  }
  return pred();
}

// DWORD(-1) stands both for a program that did not start and for one still running after ms; the
// latter is ended by Process's destructor. Captions are appended to seen on each 20 ms poll, so
// one window can appear many times, and a caller that reuses the vector clears it if it wants this
// run alone.
DWORD RunToEnd(const std::string& exe, const std::string& args, std::vector<std::string>& seen,
               DWORD ms) {
  Process p;
  if (!Start(p, exe, args)) return DWORD(-1);
  for (DWORD waited = 0; !p.Exited(0) && waited < ms; waited += 20) {
    for (HWND h : VisibleWindows(p.pi.dwProcessId)) seen.push_back(TextOf(h));
    Sleep(20);
  }
  return p.Exited(0) ? p.ExitCode() : DWORD(-1);
}

// A package built from files and a script, with the product's traces removed afterwards.
class SetupE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // This name ties together what the setup leaves outside the test folder: the program group, the
  // desktop link, the uninstall entry and the unpack folder. TearDown finds them by it.
  std::string title = UniqueName();
  // Ends in a backslash, so tests append "Prod\\..." directly. It is built from dir, which
  // therefore has to be declared before it.
  std::string root = dir / "root\\";
  std::string pkg = dir / "pkg\\setup.exe";

  void SetUp() override {
    MakeFolder(dir / "files");
    MakeFolder(dir / "pkg");
    MakeFolder(root);
    WriteFile(dir / "pic.bmp", BitmapFile(164, 314));
  }
  void TearDown() override {
    RemoveAll(ProgramsFolder() + title);
    DeleteFileA((DesktopFolderPath() + title + ".lnk").c_str());
    RemoveAll(UnpackFolderPath());
    // A run that did not end (a failed test) leaves its folder.
    for (std::string left; !(left = UnpackFolderOf(title)).empty();) RemoveAll(left);
    RemoveEntry(title);
  }
  void File(const std::string& rel, const std::string& content) {
    std::string path = dir / "files\\";
    for (size_t at = rel.find('\\'); at != std::string::npos; at = rel.find('\\', at + 1))
      MakeFolder(path + rel.substr(0, at));
    WriteFile(path + rel, content);
  }
  // The script: [Setup] Title and Root, then more.
  std::string ScriptText(const std::string& more) const {
    return "[Setup]\r\nTitle=" + title + "\r\nPublisher=Quorvel Tests\r\nRoot=" + root + "\r\n" +
           more;
  }
  // Runs packer; false when it failed. The packages here test the setup on what
  // packer would refuse too (links without a removal program, gaps below SCount),
  // so packer's checks are overridden.
  bool Pack(const std::string& script, const std::string& cabinet = "") {
    WriteFile(dir / "setup.inf", script);
    std::string args = "setup --exe \"" + kSetupExe + "\" --bitmap \"" + dir / "pic.bmp" +
                       "\" --script \"" + dir / "setup.inf" + "\" " +
                       (cabinet.empty() ? "--files \"" + dir / "files" + "\""
                                        : "--cabinet \"" + cabinet + "\"") +
                       " --force -o \"" + pkg + "\"";
    // Its warnings are expected here; they are shown only when it fails, so
    // that a failing test's own report stays in view.
    const ConsoleRun run =
        RunConsole("\"" + kPacker + "\" " + args, dir / "packer.log", "", 60000);
    if (run.code != 0) ADD_FAILURE() << "packer " << args << "\n" << run.output;
    return run.code == 0;
  }
  HWND WaitMain(const Process& p) { return WaitWindow(p, title + " Setup"); }
  // Presses Install (unless the run is already under way) and waits for Finish.
  void InstallAndFinish(const Process& p, HWND main, bool pressInstall = true) {
    if (pressInstall) {
      ASSERT_TRUE(Press(main, "Install"));
    }
    ASSERT_TRUE(WaitFor([&] { return HasText(main, "Finish"); })) << StaticTexts(main);
    EXPECT_FALSE(HasText(main, "Install"));
    EXPECT_TRUE(HasText(main, "Done."));
    ASSERT_TRUE(Press(main, "Finish"));
    EXPECT_TRUE(p.Exited(20000));
    EXPECT_TRUE(VisibleWindows(p.pi.dwProcessId).empty());
  }
};

}  // namespace

TEST_F(SetupE2E, BareExecutableEndsInZerosAndCarriesManifestAndVersion) {
  const std::string exe = ReadFile(kSetupExe);
  ASSERT_GT(exe.size(), 20u);
  // The package trailer takes up the last 20 bytes. In the bare program they are all zero, which
  // means that no sections are attached.
  EXPECT_EQ(exe.substr(exe.size() - 20), std::string(20, '\0'));

  // Loading as a data file maps the resources without running any code of the program. Resource
  // type 24 with id 1 is where Windows looks for an executable's manifest.
  HMODULE module = LoadLibraryExA(kSetupExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(res, nullptr);
  // The manifest is copied into a string because the resource memory is gone after FreeLibrary.
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, res))),
                             SizeofResource(module, res));
  EXPECT_NE(manifest.find("<description>Brannock.Setup GUI</description>"), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(module);

  DWORD ignored = 0;
  // A file without version data gives size 0, hence an empty string, and the next check stops the
  // test before the buffer is used.
  std::string info(GetFileVersionInfoSizeA(kSetupExe.c_str(), &ignored), '\0');
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(kSetupExe.c_str(), 0, static_cast<DWORD>(info.size()),
                                  info.data()));
  // VerQueryValue sets this to a place inside info, so info has to stay alive and unchanged while
  // fixed is read.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, 3u << 16);
}

TEST_F(SetupE2E, InstallsTheProductWithItsUrlFileAndLinks) {
  File("Prod\\app.exe", "MZ app");
  File("Prod\\remover.exe", "MZ remover");
  File("Prod\\docs\\readme.txt", "read me\r\n");
  File("Prod\\locked.dat", "locked");
  // The third field is the day of the week, which the conversion to FILETIME ignores, so this is 3
  // February 2001, 04:05:06. The seconds are even because cabinets store times in steps of two
  // seconds; an odd value would not come back equal.
  SYSTEMTIME when{2001, 2, 0, 3, 4, 5, 6, 0};
  SetLastWrite(dir / "files\\Prod\\docs\\readme.txt", when);
  SetFileAttributesA((dir / "files\\Prod\\locked.dat").c_str(), FILE_ATTRIBUTE_READONLY);
  // The link checks further down show the field order of a shortcut line: name, description,
  // target, arguments, working folder, icon file, icon index, show command, hot key. Paths in it
  // are relative to Root, so "Prod\\docs" becomes root + "Prod\\docs" in the link.
  const std::string script = ScriptText(
      "AppFolder=Prod\r\nStoredObjects=4\r\n[Additional]\r\nURL=http://quorvel.example/get\r\n"
      "[Groups]\r\nSCount=1\r\n"
      "Shortcut.0=Readme,Read me first,Prod\\docs\\readme.txt,-x,Prod\\docs,Prod\\app.exe,2,3,"
      "0x641,\r\nDesktopIcon=" + title + ",On the desk,Prod\\app.exe,,Prod,Prod\\app.exe,0,7,0,\r\n");
  ASSERT_TRUE(Pack(script));
  // The cabinet already holds the read-only attribute; the source file is made writable again
  // because Windows refuses to delete read-only files.
  SetFileAttributesA((dir / "files\\Prod\\locked.dat").c_str(), FILE_ATTRIBUTE_NORMAL);

  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  const std::string texts = StaticTexts(main);
  EXPECT_NE(texts.find("Welcome to the " + title + " Setup program\n"), std::string::npos);
  EXPECT_NE(texts.find("Publisher: Quorvel Tests\n"), std::string::npos);
  EXPECT_NE(texts.find("Press Install to begin installing files...\n"), std::string::npos);
  // Unpacked into a folder of this run's own, which goes when the window closes.
  const std::string unpack = UnpackFolderOf(title);
  EXPECT_TRUE(IsWindow(main) && Exists(unpack + "\\data.cab")) << unpack;
  InstallAndFinish(p, main);

  // The tree, with the cabinet's dates and attributes.
  EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ app");
  EXPECT_EQ(ReadFile(root + "Prod\\docs\\readme.txt"), "read me\r\n");
  FILETIME want;
  SystemTimeToFileTime(&when, &want);
  FILETIME got = LastWrite(root + "Prod\\docs\\readme.txt");
  EXPECT_EQ(CompareFileTime(&got, &want), 0);
  EXPECT_TRUE(GetFileAttributesA((root + "Prod\\locked.dat").c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((root + "Prod\\locked.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(root + "Prod\\" + title + ".url"),
            "[InternetShortcut]\r\nURL=http://quorvel.example/get");

  const std::string group = ProgramsFolder() + title + "\\";
  LinkInfo readme = ReadLink(group + "Readme.lnk");
  ASSERT_TRUE(readme.Loaded);
  EXPECT_EQ(readme.Target, root + "Prod\\docs\\readme.txt");
  EXPECT_EQ(readme.Arguments, "-x");
  EXPECT_EQ(readme.WorkingFolder, root + "Prod\\docs");
  EXPECT_EQ(readme.IconFile, root + "Prod\\app.exe");
  EXPECT_EQ(readme.Description, "Read me first");
  // The low byte is the key and the high byte the modifiers: 0x41 is A, and 6 is Ctrl (2) plus Alt
  // (4).
  EXPECT_EQ(readme.HotKey, 0x641);
  EXPECT_EQ(readme.HeaderIconIndex, 2u);
  EXPECT_EQ(readme.HeaderShowCommand, 3u);
  EXPECT_EQ(readme.HeaderHotKey, 0x641u);

  LinkInfo desk = ReadLink(DesktopFolderPath() + title + ".lnk");
  ASSERT_TRUE(desk.Loaded);
  EXPECT_EQ(desk.Target, root + "Prod\\app.exe");
  EXPECT_EQ(desk.Description, "On the desk");
  EXPECT_EQ(desk.HeaderShowCommand, 7u);

  // Neither this link nor the "Go to" link below has a line in the script; the setup adds them
  // itself, the latter leading to the .url file made from the URL line.
  LinkInfo remove = ReadLink(group + "UnInstall " + title + ".lnk");
  ASSERT_TRUE(remove.Loaded);
  EXPECT_EQ(remove.Target, root + "Prod\\remover.exe");
  EXPECT_EQ(remove.Description, "Remove " + title);
  EXPECT_EQ(remove.WorkingFolder, root + "Prod");
  EXPECT_EQ(remove.IconFile, root + "Prod\\remover.exe");
  EXPECT_EQ(remove.HeaderShowCommand, 4u);
  EXPECT_EQ(remove.HeaderHotKey, 0u);

  LinkInfo web = ReadLink(group + "Go to " + title + ".lnk");
  ASSERT_TRUE(web.Loaded);
  EXPECT_EQ(web.Target, root + "Prod\\" + title + ".url");
  EXPECT_EQ(web.Description, "Go to the Internet for " + title);
  EXPECT_EQ(web.IconFile, "");
  EXPECT_EQ(web.HeaderShowCommand, 4u);

  EXPECT_FALSE(Exists(unpack));
}

TEST_F(SetupE2E, LinksFollowSCount) {
  File("Prod\\app.exe", "MZ");
  struct Case {
    std::string groups;
    std::vector<std::string> links;  // in the program group; empty: no group at all
  };
  // In the first case Shortcut.1 is missing below SCount=3: the gap is skipped and "Three" is
  // still made. In the second there is no SCount, so the Shortcut.0 line has no effect and not
  // even the group folder appears.
  const std::vector<Case> cases = {
      {"SCount=3\r\nShortcut.0=One,,Prod\\app.exe,,Prod,,0,1,0,\r\n"
       "Shortcut.2=Three,,Prod\\app.exe,,Prod,,0,1,0,\r\n",
       {"One.lnk", "Three.lnk", "UnInstall " + title + ".lnk"}},
      {"Shortcut.0=One,,Prod\\app.exe,,Prod,,0,1,0,\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\n[Groups]\r\n" + c.groups)));
    Process p;
    ASSERT_TRUE(Start(p, pkg));
    HWND main = WaitMain(p);
    ASSERT_NE(main, nullptr);
    InstallAndFinish(p, main);
    EXPECT_TRUE(Exists(root + "Prod\\app.exe"));
    const std::string group = ProgramsFolder() + title;
    EXPECT_EQ(Exists(group), !c.links.empty());
    for (const std::string& link : c.links) EXPECT_TRUE(Exists(group + "\\" + link)) << link;
    // What a link for the missing Shortcut.1 would be called, as its name would be empty.
    EXPECT_FALSE(Exists(group + "\\.lnk"));
    // The second case expects no group at all, so the one from the first has to go.
    RemoveAll(group);
  }
}

TEST_F(SetupE2E, ExitInTheFolderDialogEndsWithoutQuestionOrFiles) {
  File("Prod\\app.exe", "MZ");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\nSelAppFolder=1\r\n")));
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  const std::string unpack = UnpackFolderOf(title);
  // An empty name would mean that no unpack folder was found, and the check at the end that it is
  // gone would prove nothing.
  EXPECT_NE(unpack, "");
  ASSERT_TRUE(Press(main, "Install"));
  HWND dialog = WaitWindow(p, "Select Path...");
  ASSERT_NE(dialog, nullptr);
  // The script sets no MinDiskSpace, so the requirement is zero.
  EXPECT_TRUE(HasText(dialog, "Required 0 B"));
  ASSERT_TRUE(Press(dialog, "Exit"));
  EXPECT_TRUE(p.Exited(20000));  // no confirmation box holds it up
  EXPECT_FALSE(Exists(root + "Prod"));
  EXPECT_FALSE(Exists(unpack));
}

TEST_F(SetupE2E, RootOnAMissingDriveAsksForAFolderAndInstallsThere) {
  File("Prod\\app.exe", "MZ");
  const DWORD drives = GetLogicalDrives();
  char letter = 0;
  // Bit 0 of the mask is drive A. The loop runs down from Y to E and keeps overwriting letter, so
  // the lowest free one wins: with C, D and E in use it ends with F.
  for (char c = 'Y'; c > 'D'; --c)
    if (!(drives & (1u << (c - 'A')))) letter = c;
  ASSERT_NE(letter, 0);
  std::string script = ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\nMinDiskSpace=0\r\n");
  // The 5 is the length of "Root=", so the whole value is replaced and the line becomes, for
  // example, "Root=F:\\Nowhere".
  script.replace(script.find("Root=" + root), 5 + root.size(),
                 std::string("Root=") + letter + ":\\Nowhere");
  ASSERT_TRUE(Pack(script));
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Press(main, "Install"));
  HWND dialog = WaitWindow(p, "Select Path...");
  ASSERT_NE(dialog, nullptr);
  // Type the folder into the edit field, then OK.
  HWND edit = nullptr;
  for (HWND h : Children(dialog)) {
    char cls[32] = "";
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, "Edit") == 0) edit = h;
  }
  ASSERT_NE(edit, nullptr);
  const std::string chosen = dir / "chosen";
  // Sent, not posted, so that the field holds the new text before OK is pressed. Windows copies
  // WM_SETTEXT strings between processes, so the local pointer can be passed.
  SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  ASSERT_TRUE(Press(dialog, "OK"));
  // The first press of Install is still in progress behind the dialog, and OK lets it continue, so
  // Install is not pressed again.
  InstallAndFinish(p, main, false);
  EXPECT_EQ(ReadFile(chosen + "\\Prod\\app.exe"), "MZ");
}

TEST_F(SetupE2E, CancelAsksAndNoKeepsEverythingYesEndsAndCleansUp) {
  File("Prod\\app.exe", "MZ");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\n")));
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  const std::string unpack = UnpackFolderOf(title);
  EXPECT_NE(unpack, "");
  const LONG_PTR style = GetWindowLongPtrA(main, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  RECT client;
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, 517);
  EXPECT_EQ(client.bottom, 365);

  // The About item of the system menu.
  PostMessageA(main, WM_SYSCOMMAND, 2486, 0);
  HWND about = WaitWindow(p, "About");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(StaticTexts(about), "Brannock Setup Wizard\nVersion: 2.1.3.0\nProduct Version: 2\n");
  ASSERT_TRUE(Press(about, "OK"));
  // The press is only queued, so the test waits until the box has gone before it uses the main
  // window again.
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(about); }));

  // Both answers go to the same process, "No" first, since "Yes" ends it.
  for (const char* answer : {"&No", "&Yes"}) {
    ASSERT_TRUE(Press(main, "Cancel"));
    HWND box = WaitWindow(p, "Confirm");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(StaticTexts(box).find(
                  "Setup is not completed yet. Are you sure you want to exit the Setup program?"),
              std::string::npos);
    ASSERT_TRUE(Press(box, answer));
    if (std::string(answer) == "&No") {
      // Without this wait the next round could find the old "Confirm" box, still closing, and
      // press its button.
      ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(box); }));
      // Waits 300 ms on purpose: the program must still be running after that time, not just at
      // this instant.
      EXPECT_FALSE(p.Exited(300));
      EXPECT_TRUE(IsWindowVisible(main));
      EXPECT_TRUE(HasText(main, "Install"));
      EXPECT_TRUE(Exists(unpack + "\\data.cab"));
    }
  }
  EXPECT_TRUE(p.Exited(20000));
  EXPECT_FALSE(Exists(unpack));
  EXPECT_FALSE(Exists(root + "Prod"));
}

// While another setup or removal of the product runs (the test holds its lock,
// as that run would), Install asks with Retry and Cancel and changes nothing;
// Retry tries again, Cancel leaves the window as it was, with the reason in
// its status line; once the other run has ended, Install installs.
TEST_F(SetupE2E, InstallWhileAnotherRunHoldsTheProductAsksRetryOrCancel) {
  File("Prod\\app.exe", "MZ");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\n")));
  const std::string busy = "Another setup or removal of " + title +
                           " is under way. Wait for it to end, then run this one again.";
  auto other = std::make_unique<TRunLock>();
  ASSERT_TRUE(other->Take(root + "Prod"));
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  // The box has the window's caption: it is the other window of that caption.
  auto waitBox = [&] {
    HWND box = nullptr;
    WaitFor([&] {
      for (HWND h : VisibleWindows(p.pi.dwProcessId))
        if (h != main && TextOf(h) == title + " Setup") box = h;
      return box != nullptr;
    });
    return box;
  };
  ASSERT_TRUE(Press(main, "Install"));
  for (const char* answer : {"&Retry", "Cancel"}) {
    SCOPED_TRACE(answer);
    HWND box = waitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(StaticTexts(box), busy + "\n");
    ASSERT_TRUE(Press(box, answer));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
  }
  ASSERT_TRUE(WaitFor([&] { return HasText(main, busy); })) << StaticTexts(main);
  EXPECT_TRUE(HasText(main, "Install"));
  EXPECT_FALSE(Exists(root + "Prod"));
  other.reset();
  InstallAndFinish(p, main);
  EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ");
}

// From the keyboard alone: Install has the focus at start, Enter installs, Enter
// on "Finish" ends the program; Esc is "Cancel".
TEST_F(SetupE2E, TheKeyboardAloneInstallsAndFinishes) {
  File("Prod\\app.exe", "MZ");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\n")));
  {
    // This first run has a scope of its own, so that its process is closed before the second run
    // starts from the same package.
    Process p;
    ASSERT_TRUE(Start(p, pkg));
    HWND main = WaitMain(p);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(testsupport::TypeKeys(main, {VK_ESCAPE}));
    HWND box = WaitWindow(p, "Confirm");
    ASSERT_NE(box, nullptr) << "Esc is Cancel";
    ASSERT_TRUE(Press(box, "&Yes"));
    EXPECT_TRUE(p.Exited(20000));
  }
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));
  ASSERT_TRUE(WaitFor([&] { return HasText(main, "Finish"); })) << StaticTexts(main);
  EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ");
  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));
  EXPECT_TRUE(p.Exited(20000)) << "Enter on Finish";
}

TEST_F(SetupE2E, DamagedCabinetShowsTheCabinetErrorAndKeepsInstall) {
  // The right signature followed by junk: the file starts like a cabinet, but its header makes no
  // sense.
  WriteFile(dir / "bad.cab", "MSCF" + std::string(200, 'x'));
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n"), dir / "bad.cab"));
  Process p;
  ASSERT_TRUE(Start(p, pkg));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Press(main, "Install"));
  // This may well return the main window itself, as both captions are equal; the wait below is
  // what settles box on the other window.
  HWND box = WaitWindow(p, title + " Setup", 20000);
  // The main window has the same caption: wait for the other one.
  ASSERT_TRUE(WaitFor([&] {
    // The assignment inside the return hands the window to the outer box and at the same time ends
    // the wait with true.
    for (HWND h : VisibleWindows(p.pi.dwProcessId))
      if (h != main && TextOf(h) == title + " Setup") return (box = h) != nullptr;
    return false;
  }));
  const std::string text = StaticTexts(box);
  EXPECT_EQ(text.rfind("Cabinet error ", 0), 0u) << text;
  EXPECT_NE(text.find(" (type "), std::string::npos) << text;
  ASSERT_TRUE(Press(box, "OK"));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(box) || !IsWindow(box); }));
  EXPECT_TRUE(HasText(main, "Install"));
  EXPECT_TRUE(HasText(main, "Cancel"));
  // The status label says "Done." after a failed run too, so it is no sign of success; the buttons
  // are, as Finish appears only when the run completed.
  EXPECT_TRUE(HasText(main, "Done."));
  EXPECT_FALSE(Exists(ProgramsFolder() + title));
  // Ends the program without going through Cancel and its question. Its unpack folder then stays
  // behind, and the loop in TearDown removes it.
  TerminateProcess(p.pi.hProcess, 0);
}

// setup.exe /S installs as Install does, with no window at all from start to end.
TEST_F(SetupE2E, SilentInstallShowsNoWindowEndsWithItsCodeAndLogs) {
  File("Prod\\app.exe", "MZ app");
  File("Prod\\remover.exe", "MZ remover");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=2\r\nVersion=3.1\r\n"
                              "[Groups]\r\nSCount=1\r\n")));
  MakeFolder(dir / "my logs");
  const std::string log = dir / "my logs\\setup.log";
  // Compared with the list after the run, so that folders which other runs left behind do not
  // disturb the check.
  const std::vector<std::string> unpackFolders = SetupUnpackFolders();
  std::vector<std::string> seen;
  EXPECT_EQ(RunToEnd(pkg, "/S /Quiet \"/LOG=" + log + "\"", seen), 0u);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(seen.empty()) << seen.front();
  // The sizes are those of the two contents above: "MZ app" has 6 characters and "MZ remover" 10.
  // The unknown /Quiet is logged but does not stop the run.
  EXPECT_EQ(LogLines(log),
            (std::vector<std::string>{"Unknown argument: /Quiet",
                                      "Decompressing: \"app.exe\", size: 6 B",
                                      "Decompressing: \"remover.exe\", size: 10 B", "Done.",
                                      "Done."}));
  EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ app");
  EXPECT_TRUE(Exists(ProgramsFolder() + title + "\\UnInstall " + title + ".lnk"));
  TUninstallEntry entry;
  ASSERT_TRUE(ReadUninstallEntry(title, entry));
  EXPECT_EQ(entry.QuietUninstallString, "\"" + root + "Prod\\remover.exe\" /S");
  EXPECT_EQ(entry.DisplayVersion, "3.1");
  // The run's own unpack folder went at its end.
  EXPECT_EQ(SetupUnpackFolders(), unpackFolders);

  // A damaged package: its own exit code, no window, its text in the log.
  const std::string whole = ReadFile(pkg);
  // Cuts the last 100 bytes and puts the 20-byte trailer back, so the package ends properly but is
  // 80 bytes shorter than the sizes in its trailer say.
  WriteFile(pkg, whole.substr(0, whole.size() - 100) + whole.substr(whole.size() - 20));
  seen.clear();
  // Here the quotes stand after "/LOG=", while the run above quoted the whole argument; both
  // spellings have to work.
  EXPECT_EQ(RunToEnd(pkg, "/S /LOG=" + QuoteArgument(log), seen), 2u);
  EXPECT_TRUE(seen.empty()) << seen.front();
  const auto lines = LogLines(log);
  ASSERT_FALSE(lines.empty());
  // The message box shows the same text with a blank line before "Application terminated."; in the
  // log a space takes its place, so that the entry stays on one line.
  EXPECT_EQ(lines.back(), "Setup Assistant determined that either the \"" + pkg +
                              "\" file is corrupt (bad .exe image) or the Script file controlling "
                              "the installation process was not found. Please obtain another copy "
                              "of the original installation kit. Application terminated.");
}

// On Windows a running program's file may be renamed and another put at its
// name. The setup holds its own file from its first instruction on, so neither
// can happen while it runs: what it installs is what the user started, never a
// package put at its name once it showed its first window (before it unpacks).
TEST_F(SetupE2E, APackagePutAtItsNameAfterItStartedIsNeverInstalled) {
  const std::string otherRoot = dir / "evilroot\\";
  File("Prod\\app.txt", "other");
  File("Prod\\remover.exe", "MZ remover");
  ASSERT_TRUE(Pack("[Setup]\r\nTitle=" + title + "\r\nRoot=" + otherRoot + "\r\nAppFolder=Prod\r\n"));
  const std::string other = dir / "other.exe";
  ASSERT_TRUE(MoveFileA(pkg.c_str(), other.c_str()));
  File("Prod\\app.txt", "own");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\n")));

  Process p;
  ASSERT_TRUE(Start(p, pkg));
  ASSERT_TRUE(WaitFor([&] { return !VisibleWindows(p.pi.dwProcessId).empty(); }));
  EXPECT_FALSE(MoveFileA(pkg.c_str(), (pkg + ".old").c_str()));
  EXPECT_FALSE(MoveFileExA(other.c_str(), pkg.c_str(), MOVEFILE_REPLACE_EXISTING));
  HANDLE writer = CreateFileA(pkg.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  // Had the name been free, the other package would lie there now.
  if (!Exists(pkg)) MoveFileA(other.c_str(), pkg.c_str());
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  InstallAndFinish(p, main);
  EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "own");
  EXPECT_FALSE(Exists(otherRoot));
  // Once it has ended, its file is anybody's again.
  EXPECT_TRUE(MoveFileA(pkg.c_str(), (pkg + ".old").c_str())) << GetLastError();
}

// A log path an administrator hands the elevated setup is never followed
// through a link: the run ends at once with its own code, installs nothing and
// writes nothing at the link's target.
TEST_F(SetupE2E, ALogPathThroughALinkEndsTheRunBeforeAnythingIsInstalled) {
  File("Prod\\app.exe", "MZ app");
  File("Prod\\remover.exe", "MZ remover");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\n")));
  MakeFolder(dir / "victim");
  ASSERT_TRUE(MakeFolderLink(dir / "logs", dir / "victim"));
  const std::vector<std::string> unpackFolders = SetupUnpackFolders();
  // The second path also names a folder that does not exist behind the link; the last check below
  // makes sure that it is not created there either. The closing quote of each argument is part of
  // the joined string.
  for (const std::string& args : {"/S \"/LOG=" + dir / "logs\\setup.log\"",
                                  "/S \"/LOG=" + dir / "logs\\deeper\\setup.log\""}) {
    SCOPED_TRACE(args);
    std::vector<std::string> seen;
    EXPECT_EQ(RunToEnd(pkg, args, seen), 8u);
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_FALSE(Exists(root + "Prod"));
    EXPECT_EQ(SetupUnpackFolders(), unpackFolders);
    EXPECT_FALSE(Exists(dir / "victim\\setup.log"));
    EXPECT_FALSE(Exists(dir / "victim\\deeper"));
  }
}

// An upgrade while the installed cleaner runs: the cleaner is named before
// anything changes. Silently the run ends with its own code, or with
// /CLOSEAPPLICATIONS closes the cleaner and completes; through the window a box
// names it and closes it when asked, and the upgrade completes.
TEST_F(SetupE2E, AnUpgradeOverTheRunningCleanerNamesItAndClosesItOnRequest) {
  File("Prod\\quorvl32.exe", ReadFile(kBin + "quorvl32.exe"));
  File("Prod\\dlgkit.dll", ReadFile(kBin + "dlgkit.dll"));
  File("Prod\\remover.exe", "MZ remover");
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=3\r\n")));
  std::vector<std::string> seen;
  ASSERT_EQ(RunToEnd(pkg, "/S", seen), 0u);
  const std::string log = dir / "setup.log";
  const std::string named =
      "In use by a running program: \"Quorvel\" (" + root + "Prod\\quorvl32.exe)";
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Started again where the desktop's shell can do it as its user, else named as not.
  auto restartNoted = [&](const std::vector<std::string>& lines) {
    return has(lines, "Started again: \"" + root + "Prod\\quorvl32.exe\"") ||
           has(lines, "Not started again: \"" + root +
                          "Prod\\quorvl32.exe\": the desktop's shell is not there to start it "
                          "as its user, and this run does not start programs itself.");
  };

  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "/CLOSEAPPLICATIONS" : "no switch");
    Process cleaner;
    ASSERT_TRUE(Start(cleaner, root + "Prod\\quorvl32.exe"));
    ASSERT_NE(WaitWindow(cleaner, "Quorvel", 60000), nullptr);
    DeleteFileA(log.c_str());
    const std::string args = std::string("/S ") + (close ? "/CLOSEAPPLICATIONS " : "") +
                             "/NORESTARTAPPLICATIONS \"/LOG=" + log + "\"";
    EXPECT_EQ(RunToEnd(pkg, args, seen), close ? 0u : 7u);
    const auto lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), named);
    EXPECT_EQ(cleaner.Exited(close ? 60000 : 0), close);
    if (close) {
      EXPECT_EQ(lines.back(), "Done.");
      EXPECT_FALSE(restartNoted(lines)) << "/NORESTARTAPPLICATIONS";
    } else {
      // Nothing was extracted, nothing taken back.
      EXPECT_EQ(lines.size(), 2u) << lines.back();
      EXPECT_EQ(lines.back(),
                "Programs hold files of this run: nothing was changed. Close them, or run "
                "again with /CLOSEAPPLICATIONS.");
    }
  }

  // Through the window (an unknown argument keeps it).
  Process cleaner;
  ASSERT_TRUE(Start(cleaner, root + "Prod\\quorvl32.exe"));
  ASSERT_NE(WaitWindow(cleaner, "Quorvel", 60000), nullptr);
  DeleteFileA(log.c_str());
  Process p;
  ASSERT_TRUE(Start(p, pkg, "/Upgrade \"/LOG=" + log + "\""));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Press(main, "Install"));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND h : VisibleWindows(p.pi.dwProcessId))
      if (h != main && HasText(h, "Close the programs and continue")) return (box = h) != nullptr;
    return false;
  }));
  EXPECT_EQ(TextOf(box), title + " Setup");
  EXPECT_TRUE(HasText(box, "Retry"));
  EXPECT_TRUE(HasText(box, "Cancel"));
  EXPECT_NE(StaticTexts(box).find("These programs use files that " + title +
                                  " Setup is about to replace."),
            std::string::npos)
      << StaticTexts(box);
  EXPECT_TRUE(has(LogLines(log), named));
  ASSERT_TRUE(Press(box, "Close the programs and continue"));
  EXPECT_TRUE(cleaner.Exited(60000));
  ASSERT_TRUE(WaitFor([&] { return HasText(main, "Finish"); }, 60000)) << StaticTexts(main);
  EXPECT_EQ(ReadFile(root + "Prod\\dlgkit.dll"), ReadFile(kBin + "dlgkit.dll"));
  ASSERT_TRUE(Press(main, "Finish"));
  ASSERT_TRUE(p.Exited(60000));
  const auto lines = LogLines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Unknown argument: /Upgrade");
  EXPECT_TRUE(has(lines, "Done."));
  EXPECT_TRUE(restartNoted(lines)) << lines.back();
}

TEST_F(SetupE2E, NoPayloadModeInstallsFromTheFilesBeside) {
  File("Prod\\app.exe", "MZ beside");
  // The cabinet comes from a package build; then the bare program gets the three files.
  ASSERT_TRUE(Pack(ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\n")));
  const std::string bare = dir / "bare\\";
  MakeFolder(bare);
  ASSERT_TRUE(CopyFileA(kSetupExe.c_str(), (bare + "setup.exe").c_str(), FALSE));
  const std::string package = ReadFile(pkg);
  const std::string script = ScriptText("AppFolder=Prod\r\nStoredObjects=1\r\n");
  // Sections: picture, script, cabinet, then the trailer.
  const std::string trailer = package.substr(package.size() - 20);
  auto le = [&](int i) {
    uint32_t v = 0;
    // Reads the i-th 32-bit number of the trailer, lowest byte first, by starting at the highest:
    // the bytes 10 02 00 00 (hex) give 0x0210, which is 528. The cast to unsigned char keeps bytes
    // of 0x80 and above from being sign-extended.
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(trailer[i * 4 + k]);
    return v;
  };
  // The first three sizes cover what lies before the cabinet, the program included, so their sum
  // is its offset and the fourth is its length.
  const std::string cab = package.substr(le(0) + le(1) + le(2), le(3));
  WriteFile(bare + "data.cab", cab);
  WriteFile(bare + "setup.inf", script);
  // Deliberately not the 164 by 314 of the packed picture: the bare program has to start with a
  // picture of another size as well.
  WriteFile(bare + "default.bmp", BitmapFile(100, 100));
  const std::vector<std::string> unpackFolders = SetupUnpackFolders();

  Process p;
  ASSERT_TRUE(Start(p, bare + "setup.exe"));
  HWND main = WaitMain(p);
  ASSERT_NE(main, nullptr);
  // Nothing to unpack: no folder made.
  EXPECT_EQ(SetupUnpackFolders(), unpackFolders);
  InstallAndFinish(p, main);
  EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ beside");
}

TEST_F(SetupE2E, StartUpErrorsOfABareProgram) {
  const std::string bare = dir / "bare\\";
  MakeFolder(bare);
  const std::string exe = bare + "setup.exe";
  ASSERT_TRUE(CopyFileA(kSetupExe.c_str(), exe.c_str(), FALSE));
  const std::vector<std::string> unpackFolders = SetupUnpackFolders();
  struct Case {
    bool withScript;
    std::string text;
  };
  // The cases build on each other: first neither file is there and the missing script is reported;
  // then setup.inf is written, so the start gets further and stops at the picture.
  const std::vector<Case> cases = {
      {false, "Setup Assistant determined that either the \"" + exe +
                  "\" file is corrupt (bad .exe image) or the Script file controlling the "
                  "installation process was not found. Please obtain another copy of the "
                  "original installation kit.\r\n\r\nApplication terminated."},
      {true, "Setup Assistant determined that the \"" + bare +
                 "default.bmp\" file is missing or corrupted. Please obtain another copy of the "
                 "original installation kit.\r\n\r\nApplication terminated."},
  };
  for (const Case& c : cases) {
    if (c.withScript) WriteFile(bare + "setup.inf", ScriptText(""));
    Process p;
    ASSERT_TRUE(Start(p, exe));
    HWND box = WaitWindow(p, "Error");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(StaticTexts(box), c.text + "\n");
    ASSERT_TRUE(Press(box, "OK"));
    EXPECT_TRUE(p.Exited(20000));
  }
  EXPECT_EQ(SetupUnpackFolders(), unpackFolders);
}

// Packages and file systems crafted against the setup: each run ends with an
// error or a bounded install, and nothing is written outside Root and the
// setup's own unpack folder. A folder planted at the name earlier setups
// unpacked into, one of its files held open so that it cannot be deleted,
// stays as it was.
TEST_F(SetupE2E, HostilePackagesEndInAnErrorOrABoundedRunAndWriteNothingOutside) {
  const std::string evil = UniqueName("evil");
  const std::string victim = dir / "victim";
  const std::string planted = "[Setup]\r\nTitle=Planted\r\nRoot=" + victim + "\r\n";
  HANDLE held = INVALID_HANDLE_VALUE;
  struct Case {
    const char* what;
    std::string script;
    bool cabinetSet;
    std::function<void()> plant;
    const char* error;  // a part of the error report's text; nullptr: the run finishes
  };
  const std::string app = "AppFolder=Prod\r\n";
  const std::vector<Case> cases = {
      {"cabinet set", app, true, [] {}, "continues in the next cabinet"},
      {"huge SCount", app + "[Groups]\r\nSCount=2147483647\r\nShortcut.0=App,,Prod\\app.exe,,,,0,1,0,\r\n",
       false, [] {}, nullptr},
      {"AppFolder leaving Root", "AppFolder=..\\..\\" + evil + "\r\n", false, [] {},
       "would leave the folder"},
      {"link below Root", app, false,
       [&] { ASSERT_TRUE(MakeFolderLink(root + "Prod", victim)); }, "through the link"},
      {"planted unpack folder", app, false,
       [&] {
         MakeFolder(UnpackFolderPath());
         WriteFile(UnpackFolderPath() + "\\setup.inf", planted);
         WriteFile(UnpackFolderPath() + "\\planted.txt", "planted");
         // Open without FILE_SHARE_DELETE: it cannot be deleted while held.
         held = CreateFileA((UnpackFolderPath() + "\\planted.txt").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       nullptr},
      {"device name", app + "[Groups]\r\nSCount=1\r\nShortcut.0=CON,,Prod\\app.exe,,,,0,1,0,\r\n", false,
       [] {}, "would leave the folder"},
  };
  File("Prod\\app.exe", "MZ");
  File("Prod\\remover.exe", "MZ");
  packer::BuildCabinet(dir / "files", dir / "one.cab");
  WriteFile(dir / "set.cab", MakeCabinetSet(ReadFile(dir / "one.cab"), true, true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAll(root);
    MakeFolder(root);
    MakeFolder(victim);
    WriteFile(victim + "\\keep.txt", "keep");
    ASSERT_TRUE(Pack(ScriptText(c.script), c.cabinetSet ? dir / "set.cab" : ""));
    const std::vector<std::string> unpackFolders = SetupUnpackFolders();
    c.plant();
    Process p;
    ASSERT_TRUE(Start(p, pkg));
    HWND main = WaitMain(p);
    ASSERT_NE(main, nullptr);
    const std::string unpack = UnpackFolderOf(title);
    EXPECT_TRUE(Exists(unpack + "\\data.cab")) << unpack;
    ASSERT_TRUE(Press(main, "Install"));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (HWND h : VisibleWindows(p.pi.dwProcessId))
        if (h != main && TextOf(h) == title + " Setup") return (box = h) != nullptr;
      // An error in the link-making comes after the run has finished.
      return !c.error && HasText(main, "Finish");
    }));
    if (c.error) {
      ASSERT_NE(box, nullptr);
      EXPECT_NE(StaticTexts(box).find(c.error), std::string::npos) << StaticTexts(box);
      ASSERT_TRUE(Press(box, "OK"));
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    } else {
      EXPECT_EQ(box, nullptr) << StaticTexts(box);
      EXPECT_EQ(ReadFile(root + "Prod\\app.exe"), "MZ");
    }
    if (HasText(main, "Finish")) {
      ASSERT_TRUE(Press(main, "Finish"));
    } else {
      ASSERT_TRUE(Press(main, "Cancel"));
      HWND confirm = WaitWindow(p, "Confirm");
      ASSERT_NE(confirm, nullptr);
      ASSERT_TRUE(Press(confirm, "&Yes"));
    }
    EXPECT_TRUE(p.Exited(20000));
    // Nothing outside Root: the victim as it was, nothing beside the test folder.
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((victim + "\\*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
      if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(Exists(DelSlash(dir.path()) + "\\..\\" + evil));
    // The run's own folder went; the planted one stays as it was, whole.
    EXPECT_EQ(SetupUnpackFolders(), unpackFolders);
    if (held != INVALID_HANDLE_VALUE) {
      CloseHandle(held);
      held = INVALID_HANDLE_VALUE;
      EXPECT_EQ(ReadFile(UnpackFolderPath() + "\\setup.inf"), planted);
      EXPECT_EQ(ReadFile(UnpackFolderPath() + "\\planted.txt"), "planted");
      RemoveAll(UnpackFolderPath());
    }
    EXPECT_FALSE(Exists(UnpackFolderPath()));
    // The run's journal went with it, taken back or completed.
    EXPECT_FALSE(Exists(JournalFolderFor(root + "Prod")));
    RemoveAll(root + "Prod");
    RemoveAll(ProgramsFolder() + title);
  }
}
