// The removal program as a user meets it: a packaged remover.exe started as its
// own process and driven from outside by window captions and button texts.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ITools.h"
#include "support/external_app.h"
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
  std::string programs = AddSlash(SpecialFolderPath("Programs"));
  std::string desktop = AddSlash(SpecialFolderPath("Desktop"));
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
    WriteFile(programs + name + "\\" + name + ".lnk", "L");
    WriteFile(desktop + name + ".lnk", "L");
  }
  void TearDown() override {
    RemoveAll(programs + name);
    RemoveAll(desktop + name + ".lnk");
  }

  std::string Script(const std::string& groupsExtra = "") {
    return "[Setup]\r\nTitle=" + name + "\r\nPublisher=Test Makers\r\nRoot=" + root +
           "\r\n[Groups]\r\nDesktopIcon=" + name + ",x,app.exe,,,,0,1,0,\r\n" + groupsExtra;
  }

  // The packaged remover lands in the application folder, as the setup puts it.
  HWND StartPackaged(const std::string& packageBytes) {
    WriteFile(app + "\\remover.exe", packageBytes);
    EXPECT_TRUE(remover.Start(app + "\\remover.exe"));
    return remover.WaitWindow(title);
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
  EXPECT_EQ(ReadFile(app + "\\remover.inf"), Script());

  ASSERT_TRUE(PostButton(main, "UnInstall"));
  HWND finish = WaitChild(main, "Finish");
  ASSERT_NE(finish, nullptr);
  EXPECT_NE(FindChild(main, "Done."), nullptr);
  EXPECT_EQ(FindChild(main, "UnInstall"), nullptr);  // hidden
  EXPECT_TRUE(ProductGone());
  EXPECT_TRUE(NeighboursSurvive());

  PostButton(finish);  // no question once finished
  EXPECT_EQ(remover.WaitExit(), 0);
}

TEST_F(RemoverApp, CancelAsksNoKeepsYesLeavesAndNothingIsRemoved) {
  HWND main = StartPackaged(Package(Script()));
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(PostButton(main, "Cancel"));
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
  EXPECT_TRUE(Exists(programs + name + "\\" + name + ".lnk"));
  EXPECT_TRUE(Exists(desktop + name + ".lnk"));
  EXPECT_TRUE(Exists(app + "\\data\\ro.bin"));
}

TEST_F(RemoverApp, ABadDesktopIconFinishesThenReportsTheError) {
  std::string script = "[Setup]\r\nTitle=" + name + "\r\nRoot=" + root +
                       "\r\n[Groups]\r\nDesktopIcon=" + name + ",x,app.exe,,,,zero,1,0,\r\n";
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
  EXPECT_FALSE(Exists(programs + name));           // done before the error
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
}

}  // namespace
