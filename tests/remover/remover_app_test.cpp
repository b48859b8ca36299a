// The removal program as a user meets it: a packaged remover.exe started as its
// own process and driven from outside by window captions and button texts. It
// hands its run to a copy of itself, whose windows count as its own here.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ITools.h"
#include "UninstallEntry.h"
#include "support/pending_deletes.h"
#include "support/external_app.h"
#include "support/gui.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

std::string BinDir() { return AppPath() + "..\\bin\\"; }

std::string Trailer(uint32_t offset, uint32_t bitmap, uint32_t script) {
  uint32_t words[4] = {offset, bitmap, script, 0};
  return std::string(reinterpret_cast<const char*>(words), 16);
}

// Packs the bare remover with a picture and a script, as the packer does.
std::string Package(const std::string& script) {
  std::string bare = ReadFile(BinDir() + "remover.exe");
  std::string bmp = ReadFile(AppPath() + "..\\..\\..\\resources\\programs\\remover_picture.bmp");
  return bare + bmp + script +
         Trailer(static_cast<uint32_t>(bare.size()), static_cast<uint32_t>(bmp.size()),
                 static_cast<uint32_t>(script.size()));
}

class RemoverApp : public testing::Test {
 protected:
  TempDir dir;
  std::string name = "QvApp" + std::to_string(GetCurrentProcessId());
  std::string title = name + " UnInstall";
  // Where the setup puts the links: all users' Start menu and desktop.
  std::string programs = AddSlash(SpecialFolderPath("CommonPrograms"));
  std::string desktop = AddSlash(SpecialFolderPath("CommonDesktopDir"));
  std::string root = dir / "root";
  std::string app = root + "\\" + name;
  ExternalApp remover;

  void SetUp() override {
    MakeFolder(root);
    MakeFolder(app);
    MakeFolder(app + "\\data");
    WriteFile(app + "\\data\\ro.bin", "1");
    SetFileAttributesA((app + "\\data\\ro.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFolder(root + "\\sibling");
    WriteFile(root + "\\beside.txt", "stay");
    MakeFolder(programs + name);
    WriteShellLinkFile(programs + name + "\\" + name + ".lnk");
    WriteShellLinkFile(desktop + name + ".lnk");
  }
  PendingDeletes pending;  // what the platform is to delete at the next start

  void TearDown() override {
    remover.WaitDescendantsExit(60000);
    RemoveAll(programs + name);
    RemoveAll(desktop + name + ".lnk");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + name).c_str());
    pending.RemoveCopies();
  }

  std::string Script(const std::string& groupsExtra = "") {
    return "[Setup]\r\nTitle=" + name + "\r\nPublisher=Test Makers\r\nRoot=" + root +
           "\r\n[Groups]\r\nSCount=1\r\nShortcut.0=" + name + ",x,app.exe,,,,0,1,0,\r\n" +
           "DesktopIcon=" + name + ",x,app.exe,,,,0,1,0,\r\n" + groupsExtra;
  }

  // The packaged remover lands in the application folder, as the setup puts it.
  HWND StartPackaged(const std::string& packageBytes) {
    WriteFile(app + "\\remover.exe", packageBytes);
    // Started as the group's link starts it: in the application folder.
    EXPECT_TRUE(remover.Start(app + "\\remover.exe", app));
    return remover.WaitWindow(title);
  }

  // The entry the setup would have made for this product.
  void Register(const std::string& location) {
    TUninstallEntry e;
    e.DisplayName = name;
    e.UninstallString = "\"" + app + "\\remover.exe\"";
    e.InstallLocation = location;
    ASSERT_EQ(WriteUninstallEntry(name, e), "");
  }
  bool Registered() {
    TUninstallEntry e;
    return ReadUninstallEntry(name, e);
  }

  bool ProductGone() {
    return !Exists(programs + name) && !Exists(desktop + name + ".lnk") &&
           !Exists(app + "\\data");
  }
  bool NeighboursSurvive() {
    return IsFolder(root + "\\sibling") && Exists(root + "\\beside.txt") && IsFolder(programs) &&
           IsFolder(desktop);
  }
};

TEST_F(RemoverApp, UnInstallRemovesTheProductAndFinishCloses) {
  Register(app);
  WriteFile(app + "_package", Package(Script()));
  HWND main = StartPackaged(Package(Script()));
  ASSERT_NE(main, nullptr);
  auto texts = ControlTexts(main);
  auto has = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(has("Welcome to the " + name + " UnInstall program"));
  EXPECT_TRUE(has("Publisher: Test Makers"));
  EXPECT_TRUE(has("Removal progress:"));
  EXPECT_TRUE(has("Press UnInstall to begin removing files..."));
  EXPECT_TRUE(has("UnInstall"));
  // Written beside the program the user started, not beside the copy.
  EXPECT_EQ(ReadFile(app + "\\remover.inf"), Script());

  // From the keyboard: UnInstall has the focus at start, Enter presses it.
  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));
  HWND finish = WaitChild(main, "Finish");
  ASSERT_NE(finish, nullptr);
  EXPECT_NE(FindChild(main, "Done."), nullptr);
  EXPECT_EQ(FindChild(main, "UnInstall"), nullptr);  // hidden
  EXPECT_TRUE(ProductGone());
  EXPECT_TRUE(NeighboursSurvive());

  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));  // Finish; no question once finished
  EXPECT_EQ(remover.WaitExit(), 0);
  // Once the program the user started has ended, its file and folder go too.
  ASSERT_TRUE(remover.WaitDescendantsExit(60000));
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Registered());
  EXPECT_TRUE(NeighboursSurvive());
  // The copy that ran it, and its folder, are left to the next start of Windows:
  // those two and nothing else.
  const auto added = pending.Added();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_TRUE(pending.IsCopy(added[0])) << added[0];
  EXPECT_EQ(added[0], AddSlash(added[1]) + "remover.exe");
  EXPECT_EQ(ReadFile(added[0]), ReadFile(app + "_package"));
}

// The removal program holds its own file from its first instruction on, and
// the copy it hands the run to holds its own: while they run, nobody renames
// either or puts another removal program (with a script of its own) at its
// name, and what runs elevated is what the user started.
TEST_F(RemoverApp, AnotherProgramPutAtItsNameNeverRuns) {
  Register(app);
  const std::string otherRoot = dir / "victim";
  MakeFolder(otherRoot);
  MakeFolder(otherRoot + "\\" + name);
  WriteFile(otherRoot + "\\" + name + "\\1", "keep");
  std::string otherScript = Script();
  otherScript.replace(otherScript.find("Root=" + root), 5 + root.size(), "Root=" + otherRoot);
  const std::string other = dir / "other.exe";
  WriteFile(other, Package(otherScript));
  HWND main = StartPackaged(Package(Script()));
  ASSERT_NE(main, nullptr);
  const std::string original = app + "\\remover.exe";
  EXPECT_FALSE(MoveFileA(original.c_str(), (original + ".old").c_str()));
  EXPECT_FALSE(MoveFileExA(other.c_str(), original.c_str(), MOVEFILE_REPLACE_EXISTING));
  const auto added = pending.Added();
  ASSERT_FALSE(added.empty());
  ASSERT_TRUE(pending.IsCopy(added[0])) << added[0];
  EXPECT_FALSE(MoveFileA(added[0].c_str(), (added[0] + ".old").c_str()));
  EXPECT_FALSE(MoveFileExA(other.c_str(), added[0].c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(added[0]), Package(Script()));

  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));
  ASSERT_NE(WaitChild(main, "Finish"), nullptr);
  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_RETURN}));
  EXPECT_EQ(remover.WaitExit(), 0);
  ASSERT_TRUE(remover.WaitDescendantsExit(60000));
  EXPECT_TRUE(ProductGone());
  EXPECT_FALSE(Exists(app));
  EXPECT_EQ(ReadFile(otherRoot + "\\" + name + "\\1"), "keep");
}

TEST_F(RemoverApp, CancelAsksNoKeepsYesLeavesAndNothingIsRemoved) {
  HWND main = StartPackaged(Package(Script()));
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(testsupport::TypeKeys(main, {VK_ESCAPE}));  // Esc is Cancel
  HWND confirm = remover.WaitWindow("Confirm");
  ASSERT_NE(confirm, nullptr);
  auto texts = ControlTexts(confirm);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "UnInstall is not completed yet. Are you sure you want to exit the "
                      "UnInstall program?"),
            texts.end());
  ASSERT_TRUE(PostButton(confirm, "&No"));
  Sleep(300);
  EXPECT_TRUE(remover.Running());
  EXPECT_NE(remover.WaitWindow(title, 2000), nullptr);

  ASSERT_TRUE(PostButton(main, "Cancel"));
  confirm = remover.WaitWindow("Confirm");
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(PostButton(confirm, "&Yes"));
  EXPECT_EQ(remover.WaitExit(), 0);
  ASSERT_TRUE(remover.WaitDescendantsExit(60000));
  EXPECT_TRUE(Exists(programs + name + "\\" + name + ".lnk"));
  EXPECT_TRUE(Exists(desktop + name + ".lnk"));
  EXPECT_TRUE(Exists(app + "\\data\\ro.bin"));
  EXPECT_TRUE(Exists(app + "\\remover.exe"));
}

TEST_F(RemoverApp, ABadDesktopIconFinishesThenReportsTheError) {
  std::string script = "[Setup]\r\nTitle=" + name + "\r\nRoot=" + root +
                       "\r\n[Groups]\r\nSCount=1\r\nShortcut.0=" + name + ",x,app.exe,,,,0,1,0,\r\n" +
                       "DesktopIcon=" + name + ",x,app.exe,,,,zero,1,0,\r\n";
  HWND main = StartPackaged(Package(script));
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(PostButton(main, "UnInstall"));
  // The default error report: the program's title as caption, the error's text.
  HWND report = nullptr;
  for (int i = 0; i < 200 && !report; ++i) {
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (h != main && IsWindowVisible(h) && WindowText(h) == title &&
          FindChild(h, "'zero' is not a valid integer value")) {
        report = h;
        break;
      }
    }
    Sleep(50);
  }
  ASSERT_NE(report, nullptr);
  EXPECT_NE(FindChild(main, "Finish"), nullptr);
  EXPECT_NE(FindChild(main, "Done."), nullptr);
  EXPECT_TRUE(Exists(programs + name));            // done before the error, taken back
  EXPECT_TRUE(Exists(desktop + name + ".lnk"));    // the failing step
  EXPECT_TRUE(Exists(app + "\\data\\ro.bin"));     // not reached
  PostButton(report, "OK");
  PostButton(WaitChild(main, "Finish"));
  EXPECT_EQ(remover.WaitExit(), 0);
}

TEST_F(RemoverApp, AProgramWithoutItsPackageSaysItIsCorruptAndWritesNothing) {
  const std::string bare = ReadFile(BinDir() + "remover.exe");
  const std::string script = Script();
  const std::string damaged[] = {
      bare,  // the bare program: its last 16 bytes are zero
      bare + script + Trailer(static_cast<uint32_t>(bare.size()), 0,
                              static_cast<uint32_t>(script.size())),
      bare + script + Trailer(static_cast<uint32_t>(bare.size()), 40, 0x10000),
  };
  for (const std::string& bytes : damaged) {
    WriteFile(app + "\\remover.exe", bytes);
    ExternalApp bad;
    ASSERT_TRUE(bad.Start(app + "\\remover.exe"));
    EXPECT_EQ(bad.Family().size(), 1u);  // a damaged program is never copied
    HWND box = bad.WaitWindow("Error");
    ASSERT_NE(box, nullptr);
    const std::string expected = "UnInstall determined that the \"" + app +
                                 "\\remover.exe\" file is corrupt (bad .exe image). You have to "
                                 "manually uninstall the Application\r\n\r\nApplication "
                                 "terminated.";
    auto texts = ControlTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
    PostButton(box, "OK");
    EXPECT_NE(bad.WaitExit(), -1);
    EXPECT_FALSE(Exists(app + "\\remover.inf"));
    EXPECT_TRUE(Exists(app + "\\data\\ro.bin"));
  }
  EXPECT_TRUE(pending.Added().empty());
}

// remover.exe /S: no window and no question; everything goes, the program's own
// file and folder too; the log holds the run's status.
TEST_F(RemoverApp, SilentRemovalShowsNoWindowAndLeavesNothing) {
  Register(app);
  WriteFile(app + "\\remover.exe", Package(Script()));
  const std::string log = dir / "remove log.txt";
  ASSERT_TRUE(remover.StartWith(app + "\\remover.exe", "/S /Keep \"/LOG=" + log + "\"", app));
  std::vector<std::string> seen;
  for (int i = 0; i < 1200 && remover.Running(); ++i) {
    for (const std::string& caption : remover.WindowCaptions()) seen.push_back(caption);
    Sleep(50);
  }
  EXPECT_EQ(remover.WaitExit(), 0);
  EXPECT_TRUE(seen.empty()) << seen.front();
  ASSERT_TRUE(remover.WaitDescendantsExit(60000));
  EXPECT_TRUE(ProductGone());
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Registered());
  EXPECT_TRUE(NeighboursSurvive());
  EXPECT_EQ(ReadFile(log), "Unknown argument: /Keep\r\nDone.\r\n");
  EXPECT_EQ(pending.Added().size(), 2u);
}

// Silently, each way the removal can fail ends with its own code and its text
// in the log; what it did not reach stays.
TEST_F(RemoverApp, SilentFailuresEndWithTheirCodeAndText) {
  const std::string bare = ReadFile(BinDir() + "remover.exe");
  const std::string badIcon = "[Setup]\r\nTitle=" + name + "\r\nRoot=" + root +
                              "\r\n[Groups]\r\nDesktopIcon=" + name + ",x,app.exe,,,,zero,1,0,\r\n";
  const struct {
    const char* kind;
    std::string program;
    int code;
    std::string log;
    std::string logFolder = "";  // the log's folder when not dir
  } cases[] = {
      // A log path through a link: refused before anything is removed.
      {"log through a link", Package(Script()), 8, "", "linked"},
      {"no package", bare, 2,
       "UnInstall determined that the \"" + app +
           "\\remover.exe\" file is corrupt (bad .exe image). You have to manually uninstall the "
           "Application Application terminated.\r\n"},
      {"a bad desktop link line", Package(badIcon), 4,
       "Took back the removal: 0 files removed, 0 restored, 0 folders removed, 0 entries "
       "restored, 0 left\r\nDone.\r\n'zero' is not a valid integer value\r\n"},
  };
  MakeFolder(dir / "victim");
  ASSERT_TRUE(MakeFolderLink(dir / "linked", dir / "victim"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string log = c.logFolder.empty() ? dir / "log.txt" : dir / (c.logFolder + "\\log.txt");
    DeleteFileA((dir / "log.txt").c_str());
    WriteFile(app + "\\remover.exe", c.program);
    ExternalApp run;
    ASSERT_TRUE(run.StartWith(app + "\\remover.exe", "/S /LOG=" + log, app));
    EXPECT_EQ(run.WaitExit(60000), c.code);
    ASSERT_TRUE(run.WaitDescendantsExit(60000));
    EXPECT_TRUE(run.WindowCaptions().empty());
    EXPECT_EQ(Exists(log) ? ReadFile(log) : "", c.log);
    EXPECT_FALSE(Exists(dir / "victim\\log.txt"));
    EXPECT_TRUE(Exists(app + "\\data\\ro.bin"));
    EXPECT_TRUE(Exists(desktop + name + ".lnk"));
  }
}

// The removal program started by another name of its own file (another drive
// letter for the same folder) still knows that file as the one it came from:
// it removes everything, that file and its folder too.
TEST_F(RemoverApp, StartedByAnyNameOfItsFileItLeavesNothing) {
  if (ThroughDriveZ(app).empty()) GTEST_SKIP() << "the other names are made on the Wine host";
  ASSERT_TRUE(MapDrive('R', root));
  const struct {
    const char* kind;
    std::string folder;  // where the program is started from, as named
  } cases[] = {
      {"its own drive", app},
      {"drive Z:", ThroughDriveZ(app)},
      {"a drive made for its root", "R:\\" + name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    MakeFolder(app);
    MakeFolder(app + "\\data");
    WriteFile(app + "\\data\\ro.bin", "1");
    Register(app);
    WriteFile(app + "\\remover.exe", Package(Script()));
    ExternalApp run;
    ASSERT_TRUE(run.StartWith(c.folder + "\\remover.exe", "/S", c.folder));
    EXPECT_EQ(run.WaitExit(60000), 0);
    ASSERT_TRUE(run.WaitDescendantsExit(60000));
    // The copy deletes the program it came from once that has ended.
    for (int i = 0; i < 200 && Exists(app); ++i) Sleep(50);
    EXPECT_FALSE(Exists(app));
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(NeighboursSurvive());
  }
  UnmapDrive('R');
}

}  // namespace
