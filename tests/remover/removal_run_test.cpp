#include <shlobj.h>

#include <gtest/gtest.h>

#include "ITools.h"
#include "Scripts.h"
#include "removal_run.h"
#include "support/temp_dir.h"

using namespace remover;
using namespace testsupport;

namespace {

struct RecordingView : IRemovalView {
  std::vector<std::string> calls;
  std::string status;
  void ShowProgressComplete() override { calls.push_back("progress"); }
  void ShowFinished(const std::string& text) override {
    calls.push_back("finished");
    status = text;
  }
};

// A product laid out as the setup leaves it: a program group with links, a
// desktop link and an application folder under a root, with neighbours that
// must survive.
class RemovalRunTest : public testing::Test {
 protected:
  TempDir dir;
  std::string name = "QvRemoval" + std::to_string(GetCurrentProcessId());
  std::string programs = AddSlash(SpecialFolderPath("Programs"));
  std::string desktop = AddSlash(SpecialFolderPath("Desktop"));
  std::string root = dir / "root";
  std::string script = dir / "remover.inf";

  void SetUp() override {
    ASSERT_NE(programs, "\\");
    ASSERT_NE(desktop, "\\");
    MakeFolder(root);
    MakeFolder(root + "\\" + name);
    MakeFolder(root + "\\" + name + "\\sub");
    WriteFile(root + "\\" + name + "\\app.exe", "MZ");
    WriteFile(root + "\\" + name + "\\sub\\data.bin", "1");
    SetFileAttributesA((root + "\\" + name + "\\sub\\data.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFolder(root + "\\sibling");
    WriteFile(root + "\\beside.txt", "stay");
    MakeFolder(programs + name);
    WriteFile(programs + name + "\\App.lnk", "L");
    WriteFile(programs + name + "\\UnInstall " + name + ".lnk", "L");
    WriteFile(desktop + name + ".lnk", "L");
  }

  void TearDown() override {
    RemoveAll(programs + name);
    RemoveAll(desktop + name + ".lnk");
  }

  void Script(const std::string& body) { WriteFile(script, body); }

  std::vector<std::string> Run(const std::string& title, std::string* status = nullptr) {
    RecordingView view;
    bool finished = false;
    TScriptFile ini(script);
    RunRemoval(ini, title, view, finished);
    EXPECT_TRUE(finished);
    if (status) *status = view.status;
    return view.calls;
  }

  bool NeighboursSurvive() {
    return IsFolder(root + "\\sibling") && Exists(root + "\\beside.txt") && IsFolder(programs) &&
           IsFolder(desktop) && IsFolder(root);
  }
};

TEST_F(RemovalRunTest, RemovesGroupDesktopLinkAndApplicationFolderOnly) {
  Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" + name +
         "\r\n[Groups]\r\nAppGroup=" + name + "\r\nDesktopIcon=" + name +
         ",Runs it,app.exe,,,app.exe,0,1,0,\r\n");
  std::string status;
  EXPECT_EQ(Run(name, &status), (std::vector<std::string>{"progress", "finished"}));
  EXPECT_EQ(status, "Done.");
  EXPECT_FALSE(Exists(programs + name));
  EXPECT_FALSE(Exists(desktop + name + ".lnk"));
  EXPECT_FALSE(Exists(root + "\\" + name));
  EXPECT_TRUE(NeighboursSurvive());

  // A second run finds nothing and says nothing.
  EXPECT_EQ(Run(name), (std::vector<std::string>{"progress", "finished"}));
  EXPECT_TRUE(NeighboursSurvive());
}

TEST_F(RemovalRunTest, FoldersDefaultToTheTitle) {
  Script("[Setup]\r\nRoot=" + root + "\r\n");
  Run(name);
  EXPECT_FALSE(Exists(programs + name));
  EXPECT_FALSE(Exists(root + "\\" + name));
  EXPECT_TRUE(Exists(desktop + name + ".lnk"));  // no DesktopIcon: no desktop file deleted
  EXPECT_TRUE(NeighboursSurvive());
}

TEST_F(RemovalRunTest, WithoutRootTheProgramFilesFolderIsUsed) {
  const std::string pf = AddSlash(CurrentVersionValue("ProgramFilesDir"));
  MakeFolder(pf + name);
  WriteFile(pf + name + "\\app.exe", "MZ");
  Script("[Setup]\r\nAppFolder=" + name + "\r\n[Groups]\r\nAppGroup=Other" + name + "\r\n");
  Run("Application");
  EXPECT_FALSE(Exists(pf + name));
  EXPECT_TRUE(IsFolder(programs + name));
  EXPECT_TRUE(IsFolder(root + "\\" + name));
}

TEST_F(RemovalRunTest, WinRootIsTakenAsWrittenAndRemovesNothing) {
  const std::string win = AddSlash(WindowsPath());
  MakeFolder(win + name);
  Script("[Setup]\r\nRoot=<win>\r\nAppFolder=" + name + "\r\n[Groups]\r\nAppGroup=x" + name +
         "\r\n");
  Run(name);
  EXPECT_TRUE(IsFolder(win + name));
  RemoveAll(win + name);
}

TEST_F(RemovalRunTest, ABadDesktopIconNumberStopsAfterTheGroupButStillFinishes) {
  Script("[Setup]\r\nRoot=" + root + "\r\n[Groups]\r\nDesktopIcon=" + name +
         ",d,app.exe,,,app.exe,zero,1,0,\r\n");
  RecordingView view;
  bool finished = false;
  TScriptFile ini(script);
  try {
    RunRemoval(ini, name, view, finished);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'zero' is not a valid integer value");
  }
  EXPECT_EQ(view.calls, std::vector<std::string>{"finished"});
  EXPECT_TRUE(finished);
  EXPECT_FALSE(Exists(programs + name));             // step before the error done
  EXPECT_TRUE(Exists(desktop + name + ".lnk"));      // the failing step
  EXPECT_TRUE(IsFolder(root + "\\" + name));         // later step not done
}

TEST_F(RemovalRunTest, HostileScriptsRemoveNothingOutsideTheProduct) {
  const std::string hostile[] = {
      "[Setup]\r\nRoot=" + root + "\\" + name + "\r\nAppFolder=..\r\n[Groups]\r\nAppGroup=\r\n",
      "[Setup]\r\nRoot=" + root + "\r\nAppFolder=C:\\\r\n[Groups]\r\nAppGroup=..\\..\r\n",
      "[Setup]\r\nRoot=" + root + "\r\nAppFolder=.\r\n[Groups]\r\nAppGroup=.\r\n"
      "DesktopIcon=..\\" + name + ",x,y,,,,0,1,0,\r\n",
      "[Setup]\r\nRoot=\r\nAppFolder=" + name + "\r\n[Groups]\r\nAppGroup=\\\r\n",
      "[Setup]\r\nRoot=" + root + "\r\nAppFolder=" + name + "\\..\r\n[Groups]\r\nAppGroup=C:" +
          name + "\r\n",
  };
  for (const std::string& body : hostile) {
    Script(body);
    Run(name);
    EXPECT_TRUE(NeighboursSurvive()) << body;
    EXPECT_TRUE(IsFolder(root + "\\" + name + "\\sub")) << body;
    EXPECT_TRUE(Exists(programs + name + "\\App.lnk")) << body;
    EXPECT_TRUE(Exists(desktop + name + ".lnk")) << body;
  }
}

// Folders of the system and of its users are never removed as a product's
// folder or group, whatever the script says; the other steps still run.
TEST_F(RemovalRunTest, SystemFoldersAreKeptAndTheOtherStepsRun) {
  const std::string windows = WindowsPath();
  const std::string drive = windows.substr(0, 2);  // "C:"
  char profileBuffer[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profileBuffer);
  const std::string profile = profileBuffer;
  const std::string startMenu = DelSlash(SpecialFolderPath("StartMenu"));
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(startMenu.empty());
  const size_t cut = startMenu.find_last_of('\\');
  struct Case {
    std::string root, appFolder, appGroup, kept;
  };
  const Case cases[] = {
      {drive, windows.substr(3), name, windows},               // Root=C:, AppFolder=Windows
      {drive + "\\", "", name, ""},                           // the drive root itself
      {windows, "System32", name, windows + "\\System32"},
      {startMenu.substr(0, cut), startMenu.substr(cut + 1), name, startMenu},
      {root, name, "Startup", AddSlash(SpecialFolderPath("Programs")) + "Startup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " | " + c.appFolder + " | " + c.appGroup);
    const std::string folder = c.appFolder.empty() ? c.root : AddSlash(c.root) + c.appFolder;
    // The guard is asked first: a failure here must not go on to delete the folder.
    if (!c.kept.empty()) {
      ASSERT_TRUE(HoldsSystemFolder(c.kept));
    }
    if (c.appGroup == "Startup") {
      ASSERT_TRUE(HoldsSystemFolder(programs + "Startup"));
      MakeFolder(programs + "Startup");
      WriteFile(programs + "Startup\\keep.lnk", "L");
    } else {
      ASSERT_TRUE(HoldsSystemFolder(folder));
    }
    MakeFolder(programs + name);
    Script("[Setup]\r\nRoot=" + c.root + "\r\nAppFolder=" + c.appFolder +
           "\r\n[Groups]\r\nAppGroup=" + c.appGroup + "\r\n");
    std::string status;
    Run(name, &status);
    if (c.appGroup == "Startup") {
      EXPECT_TRUE(Exists(programs + "Startup\\keep.lnk"));
      EXPECT_FALSE(IsFolder(root + "\\" + name));  // the application folder still went
      RemoveAll(programs + "Startup\\keep.lnk");
    } else {
      EXPECT_TRUE(IsFolder(folder));
      EXPECT_FALSE(Exists(programs + name));  // the group still went
    }
    if (!c.kept.empty()) {
      EXPECT_EQ(status, "Done. Kept \"" + c.kept +
                            "\": a folder of Windows or of its users is never removed.");
    }
    EXPECT_TRUE(IsFolder(windows + "\\System32"));
    EXPECT_TRUE(IsFolder(profile));
  }
}

}  // namespace
