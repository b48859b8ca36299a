#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "ElevatedStart.h"
#include "ExitCodes.h"
#include "Deletion.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "ProgramsInUse.h"
#include "Journal.h"
#include "Scripts.h"
#include "UninstallEntry.h"
#include "handover.h"
#include "id_enum.h"
#include "removal_run.h"
#include "silent_removal.h"
#include "support/external_app.h"
#include "support/in_use_answers.h"
#include "support/name_table.h"
#include "support/held_file.h"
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
  testsupport::InUseAnswers inUse;
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs, bool) override {
    return inUse.Next(programs);
  }
};

// A product laid out as the setup leaves it: a program group with links, a
// desktop link and an application folder under a root, with neighbours that
// must survive.
class RemovalRunTest : public testing::Test {
 protected:
  TempDir dir;
  std::string name = "QvRemoval" + std::to_string(GetCurrentProcessId());
  // Where the setup puts the links: all users' Start menu and desktop.
  std::string programs = AddSlash(SpecialFolderPath("CommonPrograms"));
  std::string desktop = AddSlash(SpecialFolderPath("CommonDesktopDir"));
  std::string root = dir / "root";
  std::string script = dir / "remover.inf";
  // The group's lines as the setup's script had them: the links go by these names.
  std::string links = "SCount=1\r\nShortcut.0=App,Runs it,app.exe,,,app.exe,0,1,0,\r\n";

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
    WriteShellLinkFile(programs + name + "\\App.lnk");
    WriteShellLinkFile(programs + name + "\\UnInstall " + name + ".lnk");
    WriteShellLinkFile(desktop + name + ".lnk");
  }

  void TearDown() override {
    RemoveAll(programs + name);
    RemoveAll(desktop + name + ".lnk");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + name).c_str());
  }

  void Register(const std::string& location) {
    TUninstallEntry e;
    e.DisplayName = name;
    e.InstallLocation = location;
    ASSERT_EQ(WriteUninstallEntry(name, e), "");
  }
  bool Registered() {
    TUninstallEntry e;
    return ReadUninstallEntry(name, e);
  }

  void Script(const std::string& body) { WriteFile(script, body); }

  std::vector<std::string> Run(const std::string& title, std::string* status = nullptr,
                               TRemovalResult* result = nullptr, TRunLog* log = nullptr,
                               const std::string& waitingFile = "") {
    RecordingView view;
    bool finished = false;
    TRemovalResult got =
        RunRemoval(ReadRemovalScript(TScriptFile(script), title), view, finished, log, waitingFile);
    if (result) *result = got;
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
         "\r\n[Groups]\r\nAppGroup=" + name + "\r\n" + links + "DesktopIcon=" + name +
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

// A program running from the application folder: named before anything is
// removed, closed only when the window's user or /CLOSEAPPLICATIONS asks,
// ended only with /FORCECLOSEAPPLICATIONS; the program that waits for the run
// is none of them. A removal starts nothing again.
TEST_F(RemovalRunTest, AProgramHoldingAFileIsNamedFirstAndClosedOnlyOnRequest) {
  const std::string holder = ReadFile(QUORVEL_HOLDER);
  ASSERT_FALSE(holder.empty());
  const std::string app = root + "\\" + name;
  const std::string installed = app + "\\holder.exe";
  Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" + name +
         "\r\n[Groups]\r\nAppGroup=" + name + "\r\n" + links);
  struct Case {
    const char* name;
    bool silent, refuses;
    TInUseSwitches inUse;
    std::vector<TInUseAnswer> answers;  // the window's
    bool waits;                         // the holder is the program waiting for the run
    size_t asks;                        // of the window
    bool removes;
    int code;  // a silent run's
  };
  using A = TInUseAnswer;
  const Case cases[] = {
      {"window, cancel", false, false, {}, {A::Cancel}, false, 1, false, 0},
      {"window, close", false, false, {}, {A::Close}, false, 1, true, 0},
      {"window, refuses, then cancel", false, true, {}, {A::Close, A::Cancel}, false, 2, false, 0},
      {"window, refuses, ended by force", false, true, {false, true}, {A::Close}, false, 1, true, 0},
      {"silent", true, false, {}, {}, false, 0, false, exitcode::kFileInUse},
      {"silent, close", true, false, {true}, {}, false, 0, true, exitcode::kDone},
      {"silent, close, refuses", true, true, {true}, {}, false, 0, false, exitcode::kFileInUse},
      {"silent, force, refuses", true, true, {true, true}, {}, false, 0, true, exitcode::kDone},
      {"the waiting program", false, false, {}, {}, true, 0, true, 0},
  };
  DesktopStarter = [](const TProgramInUse& p) -> bool {
    ADD_FAILURE() << "started again: " << p.File;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFolder(programs + name);
    WriteShellLinkFile(programs + name + "\\App.lnk");
    MakeFolder(app);
    WriteFile(installed, holder);
    ExternalApp program;
    const std::string caption = "Holder " + name;
    ASSERT_TRUE(program.StartWith(installed, QuoteArgument(caption) + (c.refuses ? " refuse" : "")));
    ASSERT_NE(program.WaitWindow(caption, 60000), nullptr);

    const TRemovalScript removal = ReadRemovalScript(TScriptFile(script), name);
    RecordingView window;
    window.inUse.answers = c.answers;
    TSilentRemovalView silent(c.inUse);
    IRemovalView& view = c.silent ? static_cast<IRemovalView&>(silent) : window;
    bool finished = false;
    TRemovalResult result;
    int code = 0;
    try {
      result = RunRemoval(removal, view, finished, nullptr, c.waits ? installed : "", c.inUse);
      code = ExitCodeFor(result);
    } catch (const std::exception& e) {
      code = ExitCodeFor(e);
    }
    ASSERT_EQ(window.inUse.asked.size(), c.asks);
    for (const auto& asked : window.inUse.asked) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].Title, caption);
      // Its file may be gone by now: by its name.
      EXPECT_EQ(_stricmp(asked[0].File.c_str(), installed.c_str()), 0) << asked[0].File;
    }
    if (c.silent) EXPECT_EQ(code, c.code);
    // The waiting program's own file stays for later; all else goes.
    EXPECT_EQ(Exists(programs + name + "\\App.lnk"), !c.removes);
    EXPECT_EQ(Exists(app), !c.removes || c.waits);
    EXPECT_EQ(Exists(installed), !c.removes || c.waits);
    EXPECT_EQ(finished, c.removes);
    EXPECT_EQ(program.Running(), !c.removes || c.waits);
    if (c.waits) EXPECT_EQ(result.FinishLater, app);
  }
  DesktopStarter = StartThroughDesktopShell;
}

TEST_F(RemovalRunTest, FoldersDefaultToTheTitle) {
  Script("[Setup]\r\nRoot=" + root + "\r\n[Groups]\r\n" + links);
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

TEST_F(RemovalRunTest, ABadDesktopIconNumberTakesTheGroupBackAndStillFinishes) {
  Script("[Setup]\r\nRoot=" + root + "\r\n[Groups]\r\n" + links + "DesktopIcon=" + name +
         ",d,app.exe,,,app.exe,zero,1,0,\r\n");
  RecordingView view;
  bool finished = false;
  try {
    RunRemoval(ReadRemovalScript(TScriptFile(script), name), view, finished);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'zero' is not a valid integer value");
  }
  EXPECT_EQ(view.calls, std::vector<std::string>{"finished"});
  EXPECT_TRUE(finished);
  // The step before the error is taken back: the group's links are there again.
  EXPECT_TRUE(Exists(programs + name + "\\App.lnk"));
  EXPECT_TRUE(Exists(programs + name + "\\UnInstall " + name + ".lnk"));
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
      {root, name, "Startup", programs + "Startup"},
      // Both Program Files folders and their Common Files, whichever a program is shown.
      {drive + "\\", "Program Files", name, drive + "\\Program Files"},
      {drive + "\\", "Program Files (x86)", name, drive + "\\Program Files (x86)"},
      {drive + "\\Program Files", "Common Files", name, drive + "\\Program Files\\Common Files"},
      {drive + "\\Program Files (x86)", "Common Files", name,
       drive + "\\Program Files (x86)\\Common Files"},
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
      WriteShellLinkFile(programs + "Startup\\keep.lnk");
    } else {
      ASSERT_TRUE(HoldsSystemFolder(folder));
    }
    MakeFolder(programs + name);
    Script("[Setup]\r\nRoot=" + c.root + "\r\nAppFolder=" + c.appFolder +
           "\r\n[Groups]\r\nAppGroup=" + c.appGroup + "\r\n" + links);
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

// Installs made before the links moved to all users' folders have them in the
// user's own: they go by name too, and the group only when they were in it
// and nothing else is.
TEST_F(RemovalRunTest, LinksInTheUsersOwnFoldersGoByNameOnly) {
  const std::string userPrograms = AddSlash(SpecialFolderPath("Programs"));
  const std::string userDesktop = AddSlash(SpecialFolderPath("Desktop"));
  ASSERT_NE(userPrograms, programs);
  const std::string group = userPrograms + name;
  Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\n[Groups]\r\n" + links +
         "DesktopIcon=" + name + ",x,app.exe,,,,0,1,0,\r\n");
  const struct {
    const char* kind;
    bool ownFile;  // the user keeps a file of their own in the group
  } cases[] = {{"only the links", false}, {"a file of the user's beside them", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    MakeFolder(group);
    WriteShellLinkFile(group + "\\App.lnk");
    WriteShellLinkFile(group + "\\UnInstall " + name + ".lnk");
    WriteFile(group + "\\Go to " + name + ".lnk", "not a shell link");
    if (c.ownFile) WriteFile(group + "\\mine.txt", "the user's");
    WriteShellLinkFile(userDesktop + name + ".lnk");
    TRemovalResult result;
    Run(name, nullptr, &result);
    EXPECT_FALSE(Exists(group + "\\App.lnk"));
    EXPECT_FALSE(Exists(group + "\\UnInstall " + name + ".lnk"));
    EXPECT_EQ(ReadFile(group + "\\Go to " + name + ".lnk"), "not a shell link");
    EXPECT_TRUE(IsFolder(group));
    if (c.ownFile) {
      EXPECT_EQ(ReadFile(group + "\\mine.txt"), "the user's");
    }
    // Wine links the user's desktop to the host's: reached through a link, it is left alone.
    if (FirstLinkInPath(userDesktop).empty()) {
      EXPECT_FALSE(Exists(userDesktop + name + ".lnk"));
    }
    EXPECT_TRUE(result.Left.empty());
    RemoveAll(group);
    RemoveAll(userDesktop + name + ".lnk");
  }
  // Only the product's links in it: the group goes with them.
  MakeFolder(group);
  WriteShellLinkFile(group + "\\App.lnk");
  Run(name);
  EXPECT_FALSE(Exists(group));
}

// The user's own registry names the user's Start menu and desktop, and a
// standard process of that user may point them anywhere before an elevated
// removal runs: nothing there that is not one of the product's links goes.
TEST_F(RemovalRunTest, UserShellFoldersPointedElsewhereLoseNothing) {
  const char kUserShellFolders[] =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                          &key),
            ERROR_SUCCESS);
  std::string oldPrograms, oldDesktop;
  RegReadString(key, "Programs", oldPrograms);
  RegReadString(key, "Desktop", oldDesktop);
  const std::string victim = dir / "Victim";
  MakeFolder(victim);
  MakeFolder(victim + "\\" + name);
  WriteFile(victim + "\\" + name + "\\App.lnk", "the user's own file of that name");
  WriteFile(victim + "\\" + name + "\\report.doc", "precious");
  WriteFile(victim + "\\" + name + ".lnk", "another");
  MakeFolder(victim + "\\Empty" + name);
  for (const char* value : {"Programs", "Desktop"})
    RegSetValueExA(key, value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(victim.c_str()),
                   static_cast<DWORD>(victim.size() + 1));
  const bool redirected = DelSlash(SpecialFolderPath("Programs")) == victim &&
                          DelSlash(SpecialFolderPath("Desktop")) == victim;
  const std::string groups[] = {name, "Empty" + name};
  for (const std::string& group : groups) {
    Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\n[Groups]\r\nAppGroup=" + group +
           "\r\n" + links + "DesktopIcon=" + name + ",x,app.exe,,,,0,1,0,\r\n");
    Run(name);
  }
  auto restore = [&](const char* value, const std::string& old) {
    if (old.empty()) RegDeleteValueA(key, value);
    else RegSetValueExA(key, value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                        static_cast<DWORD>(old.size() + 1));
  };
  restore("Programs", oldPrograms);
  restore("Desktop", oldDesktop);
  RegCloseKey(key);
  ASSERT_TRUE(redirected) << "the shell did not take the redirected folders";
  EXPECT_EQ(ReadFile(victim + "\\" + name + "\\App.lnk"), "the user's own file of that name");
  EXPECT_EQ(ReadFile(victim + "\\" + name + "\\report.doc"), "precious");
  EXPECT_EQ(ReadFile(victim + "\\" + name + ".lnk"), "another");
  EXPECT_TRUE(IsFolder(victim + "\\Empty" + name));
  EXPECT_FALSE(IsFolder(root + "\\" + name));  // the product itself went
}

// A removal script names its folders in whatever form it likes; what they open
// to is judged: another form of a system folder, or a link above the root,
// keeps the folder, says so, and the other steps still run.
TEST_F(RemovalRunTest, RootsInUnusualFormsOrBelowALinkKeepTheirFolder) {
  char buffer[MAX_PATH] = "";
  ASSERT_TRUE(SUCCEEDED(
      SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  const std::string documents = buffer;
  const size_t cut = documents.find_last_of('\\');
  const std::string publicFolder = documents.substr(0, cut);
  const std::string documentsName = documents.substr(cut + 1);
  WriteFile(documents + "\\keep" + name + ".txt", "public");
  MakeFolder(dir / "real");
  MakeFolder(dir / "real\\" + name);
  WriteFile(dir / "real\\" + name + "\\app.exe", "MZ");
  ASSERT_TRUE(MakeFolderLink(dir / "via", dir / "real"));
  const struct {
    const char* kind;
    std::string root, appFolder, kept;
  } cases[] = {
      {"an NT path", "\\??\\" + publicFolder, documentsName,
       "\\??\\" + publicFolder + "\\" + documentsName},
      {"a link above the root", dir / "via", name, dir / "via\\" + name},
      {"a link as the folder", dir.path(), "via", dir / "via"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    MakeFolder(programs + name);
    Script("[Setup]\r\nRoot=" + c.root + "\r\nAppFolder=" + c.appFolder +
           "\r\n[Groups]\r\nAppGroup=" + name + "\r\n" + links);
    std::string status;
    Run(name, &status);
    EXPECT_EQ(status, "Done. Kept \"" + c.kept +
                          "\": a folder reached through a link, or not named as a plain drive "
                          "path, is never removed.");
    EXPECT_EQ(ReadFile(documents + "\\keep" + name + ".txt"), "public");
    EXPECT_TRUE(Exists(dir / "real\\" + name + "\\app.exe"));
    EXPECT_FALSE(Exists(programs + name));  // the group still went
  }
  RemoveAll(documents + "\\keep" + name + ".txt");
  RemoveAll(dir / "via");
}


}  // namespace

namespace {

// The last step: the product's Apps & Features entry goes, but only the one its
// title names and only when it names the folder the run removes.
TEST_F(RemovalRunTest, DeletesTheEntryThatNamesThisApplicationFolderOnly) {
  const std::string body = "[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" +
                           name + "\r\n";
  const struct {
    std::string location;
    bool deleted;
  } cases[] = {
      {root + "\\" + name, true},
      {root + "\\" + name + "\\", true},
      {root + "\\sibling", false},
      {root, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Register(c.location);
    Script(body);
    TRemovalResult result;
    Run(name, nullptr, &result);
    EXPECT_EQ(Registered(), !c.deleted);
    EXPECT_TRUE(result.Left.empty());
    EXPECT_FALSE(Exists(root + "\\" + name));
    MakeFolder(root + "\\" + name);
  }
  // Another title's entry is never looked at.
  Register(root + "\\" + name);
  Script("[Setup]\r\nTitle=Other\r\nRoot=" + root + "\r\nAppFolder=" + name + "\r\n");
  Run("Other" + name);
  EXPECT_TRUE(Registered());
}

// What a running program holds, or what cannot be deleted for another reason,
// stops the removal: everything it had moved aside comes back, the log names
// the file with its reason, the run's code says so, and the entry stays.
// Once free, a second run completes.
TEST_F(RemovalRunTest, WhatStaysIsNamedWithItsReasonAndKeepsTheEntry) {
  const std::string app = root + "\\" + name;
  const struct {
    const char* kind;
    std::string file;  // the file that stays, as the log names it
    bool hold;         // held open by a running program (here: this one)
    std::string reason;
    int code;
  } cases[] = {
      {"in use", app + "\\app.exe", true, "in use", exitcode::kFileInUse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    MakeFolder(app);
    MakeFolder(app + "\\sub");
    WriteFile(app + "\\app.exe", "MZ");
    if (!Exists(app + "\\sub\\data.bin")) {
      WriteFile(app + "\\sub\\data.bin", "1");
      SetFileAttributesA((app + "\\sub\\data.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    const std::string removalLink = programs + name + "\\UnInstall " + name + ".lnk";
    const bool linked = Exists(removalLink);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.hold) {
      held = CreateFileA(c.file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    Register(app);
    Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\n");
    const std::string logPath = dir / "log.txt";
    DeleteFileA(logPath.c_str());
    TRemovalResult result;
    std::string status;
    {
      TRunLog log;
      ASSERT_TRUE(log.Open(logPath));
      Run(name, &status, &result, &log);
    }
    ASSERT_EQ(result.Left.size(), 1u);
    EXPECT_EQ(result.Left[0].Path, c.file);
    EXPECT_EQ(result.Left[0].Reason, c.reason);
    EXPECT_EQ(ExitCodeFor(result), c.code);
    const std::string nothing = "Nothing was removed: \"" + c.file + "\" (" + c.reason +
                                ") could not be, so everything was put back as it was.";
    const std::string log = ReadFile(logPath);
    EXPECT_EQ(log.rfind("Not removed: \"" + c.file + "\" (" + c.reason +
                            ")\r\nTook back the removal: 0 files removed, ",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find(", 0 left\r\n" + nothing + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(status, nothing);
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(result.FinishLater.empty());
    // The rest is back where it was, read-only as before.
    EXPECT_EQ(ReadFile(app + "\\sub\\data.bin"), "1");
    EXPECT_EQ(ReadFile(app + "\\app.exe"), "MZ");
    EXPECT_TRUE(GetFileAttributesA((app + "\\sub\\data.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Exists(removalLink), linked);
    EXPECT_FALSE(Exists(JournalFolderFor(app)));

    // Freed, the next run completes.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    Run(name, nullptr, &result);
    EXPECT_TRUE(result.Left.empty());
    EXPECT_EQ(ExitCodeFor(result), exitcode::kDone);
    EXPECT_FALSE(Exists(app));
    EXPECT_FALSE(Registered());
  }
}

// What a removal may touch, as it is: every file of the application folder
// with its bytes and read-only bit, every folder, the links and the entry.
std::string Snapshot(const std::string& folder) {
  std::string out;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return out;
  std::vector<std::string> names;
  do {
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
      names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = folder + "\\" + n;
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a & FILE_ATTRIBUTE_DIRECTORY)
      out += n + "\\{" + Snapshot(path) + "}";
    else
      out += n + ((a & FILE_ATTRIBUTE_READONLY) ? "(r)=" : "=") + ReadFile(path) + ";";
  }
  return out;
}

// A removal run as a killed process leaves it: nothing after this runs,
// not even the take-back.
struct Killed {};

class RemovalJournalTest : public RemovalRunTest {
 protected:
  std::string app = root + "\\" + name;
  // Wine keeps no access lists: the folder check is the test's.
  void SetUp() override {
    RemovalRunTest::SetUp();
    JournalFolderTrusted = [](const std::string&) { return true; };
    MakeFolder(app + "\\sub\\deeper");
    WriteFile(app + "\\sub\\deeper\\more.txt", "deep");
    Register(app);
    Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" + name +
           "\r\n[Groups]\r\nAppGroup=" + name + "\r\n" + links + "DesktopIcon=" + name +
           ",Runs it,app.exe,,,app.exe,0,1,0,\r\n");
  }
  void TearDown() override {
    RemovalStepHook = nullptr;
    JournalFolderTrusted = AdministratorsOnlyFolder;
    RemovalRunTest::TearDown();
  }
  // The product as the fixture makes it, for the next case.
  void MakeAgain() {
    RemovalStepHook = nullptr;
    TearDown();
    SetUp();
    WriteFile(app + "\\app.exe", "MZ");
  }
  // Without a failure a run removes it all, and nothing beside it.
  void ExpectARunRemovesAll() {
    RemovalStepHook = nullptr;
    Run(name);
    EXPECT_EQ(Whole(), "|||");
    EXPECT_TRUE(NoBackupsLeft());
    EXPECT_TRUE(NeighboursSurvive());
  }
  std::string Whole() {
    return Snapshot(app) + "|" + Snapshot(programs + name) + "|" +
           (Exists(desktop + name + ".lnk") ? "desktop" : "") + "|" +
           (Registered() ? "entry" : "");
  }
  // Fails the run at the n-th call of step (from 1), raising what raise makes.
  void FailAt(const std::string& step, int n, std::function<void()> raise) {
    auto calls = std::make_shared<int>(0);
    RemovalStepHook = [=](const std::string& s, const std::string&) {
      if (s == step && ++*calls == n) raise();
    };
  }
  bool NoBackupsLeft() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((app + "\\~Quorvel rollback *").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return search == INVALID_HANDLE_VALUE && !Exists(JournalFolderFor(app));
  }
};

// An error at any step of the removal takes back all it did: the files, the
// links and the entry are as they were, and no journal or backup stays.
TEST_F(RemovalJournalTest, AnErrorAtEachStepLeavesTheProductWhole) {
  const struct {
    const char* step;
    int n;
  } cases[] = {
      {"link", 1},  // the group's first link
      {"link", 3},  // the desktop link, after the group's
      {"file", 1},  // the application folder's own file
      {"folder", 1},  // its sub-folder, which moves whole
      {"entry", 1}, {"end", 1},
  };
  const std::string before = Whole();
  ASSERT_NE(before.find("more.txt=deep"), std::string::npos) << before;
  ASSERT_NE(before.find("data.bin(r)=1"), std::string::npos) << before;
  ASSERT_NE(before.find("|desktop|entry"), std::string::npos) << before;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.n));
    bool reached = false;
    auto calls = std::make_shared<int>(0);
    RemovalStepHook = [&, calls](const std::string& s, const std::string&) {
      if (s == c.step && ++*calls == c.n) {
        reached = true;
        throw std::runtime_error("failed here");
      }
    };
    const std::string logPath = dir / "log.txt";
    DeleteFileA(logPath.c_str());
    int code = -1;
    {
      TRunLog log;
      ASSERT_TRUE(log.Open(logPath));
      try {
        Run(name, nullptr, nullptr, &log);
      } catch (const std::exception& error) {
        code = ExitCodeFor(error);
      }
    }
    ASSERT_TRUE(reached);
    EXPECT_EQ(code, exitcode::kOtherError);
    EXPECT_EQ(Whole(), before);
    EXPECT_TRUE(NoBackupsLeft());
    const std::string log = ReadFile(logPath);
    EXPECT_EQ(log.rfind("Took back the removal: 0 files removed, ", 0), 0u) << log;
    EXPECT_NE(log.find(" 0 left\r\nDone.\r\nfailed here\r\n"), std::string::npos) << log;
  }
  // Without a failure the same run removes it all.
  ExpectARunRemovesAll();
}

// A folder link inside the application folder, or inside a sub-folder that
// goes whole, is moved and deleted, if at all, as itself: what it leads to
// stays whole, and no journal or backup stays.
TEST_F(RemovalJournalTest, ALinkInTheFolderIsNeverFollowed) {
  for (const char* at : {"\\linked", "\\sub\\linked"}) {
    SCOPED_TRACE(at);
    const std::string before = Whole();
    MakeFolder(dir / "victim");
    WriteFile(dir / "victim\\keep.txt", "mine");
    ASSERT_TRUE(MakeFolderLink(app + at, dir / "victim"));
    TRemovalResult result;
    Run(name, nullptr, &result);
    EXPECT_EQ(ReadFile(dir / "victim\\keep.txt"), "mine");
    EXPECT_TRUE(NoBackupsLeft());
    if (result.Left.empty()) {
      EXPECT_EQ(Whole(), "|||");
    } else {
      // Where the system opens the link's target in its place, nothing was removed.
      EXPECT_EQ(result.Left.front().Path, app + at);
      EXPECT_NE(Whole().find("|desktop|entry"), std::string::npos);
      RemoveAll(app + at);
    }
    EXPECT_TRUE(NeighboursSurvive());
    // The product as it was, for the next case.
    MakeAgain();
    ASSERT_EQ(Whole(), before);
  }
}

// A removal killed part-way: before all was aside, the next run takes it back
// (the product was whole then); once all was aside, it completes it (what
// remained was to delete the backups). The next removal says which and goes
// on to remove the product; the next setup (the same settling of the journal)
// finds the product whole, or gone.
TEST_F(RemovalJournalTest, AKilledRemovalIsTakenBackOrCompletedByTheNextRun) {
  const std::string before = Whole();
  const struct {
    const char* step;
    int n;
    bool completed;
  } cases[] = {
      {"link", 2, false}, {"folder", 1, false}, {"entry", 1, false}, {"end", 1, false},
      {"commit", 1, true},
  };
  for (const bool bySetup : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.step) + (bySetup ? " setup" : " removal"));
      FailAt(c.step, c.n, [] { throw Killed{}; });
      EXPECT_THROW(Run(name), Killed);
      RemovalStepHook = nullptr;
      ASSERT_TRUE(IsFolder(JournalFolderFor(app)));
      EXPECT_NE(Whole(), before);
      const std::string taken =
          c.completed ? "Completed a removal that did not end, as it had moved all of the "
                        "product aside already: "
                      : "Took back a removal that did not end, as it had not yet moved all of "
                        "the product aside: ";
      if (bySetup) {
        // The places the setup gives for this install folder.
        const TLeftJournal left = RollBackLeftJournal({app, root, programs, desktop});
        EXPECT_TRUE(left.Found);
        EXPECT_EQ(left.Completed, c.completed);
        EXPECT_EQ(left.Text().rfind(taken, 0), 0u) << left.Text();
        EXPECT_EQ(left.Count.Left, 0);
        EXPECT_EQ(Whole(), c.completed ? "|||" : before);
        EXPECT_TRUE(NoBackupsLeft());
      } else {
        const std::string logPath = dir / "log.txt";
        DeleteFileA(logPath.c_str());
        {
          TRunLog log;
          ASSERT_TRUE(log.Open(logPath));
          Run(name, nullptr, nullptr, &log);
        }
        const std::string log = ReadFile(logPath);
        EXPECT_EQ(log.rfind(taken, 0), 0u) << log;
        EXPECT_NE(log.find(" 0 left\r\nDone.\r\n"), std::string::npos) << log;
        EXPECT_EQ(Whole(), "|||");
        EXPECT_TRUE(NoBackupsLeft());
      }
      EXPECT_TRUE(NeighboursSurvive());
      // The product as it was, for the next case.
      if (Whole() != before) {
        MakeAgain();
      }
      ASSERT_EQ(Whole(), before);
    }
  }
}

// A sub-folder of the application folder goes aside in one move and comes
// back in one (it is the same folder after). With a file held below it,
// Windows refuses the move and its contents go one by one; Wine moves it, and
// the end finds the file held. Either way the held file is named, under the
// name it had in the product, and everything comes back.
TEST_F(RemovalJournalTest, ASubFolderMovesWholeOrOneByOneWhenAFileInItIsHeld) {
  const std::string sub = app + "\\sub", held = sub + "\\deeper\\more.txt";
  const auto identity = [](const std::string& folder) {
    THandle h(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.ok() ? FileIdentityOf(h.get()) : std::string();
  };
  const struct {
    const char* kind;
    bool hold;
    bool whole;
  } cases[] = {{"moved whole", false, true}, {"held below", true, false}};
  const std::string before = Whole(), subIdentity = identity(sub);
  ASSERT_FALSE(subIdentity.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> steps;
    RemovalStepHook = [&](const std::string& s, const std::string& path) {
      steps.push_back(s + " " + path);
      if (s == "end" && !c.hold) throw std::runtime_error("failed here");
    };
    THandle holder;
    if (c.hold)
      holder.Reset(CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_EQ(holder.ok(), c.hold);
    TRemovalResult result;
    try {
      Run(name, nullptr, &result);
      ASSERT_TRUE(c.hold) << "the run did not reach its end";
    } catch (const std::runtime_error&) {
      ASSERT_FALSE(c.hold);
    }
    const bool movedWhole =
        std::find(steps.begin(), steps.end(), "folder " + sub) != steps.end();
    const bool oneByOne =
        std::find(steps.begin(), steps.end(), "file " + sub + "\\data.bin") != steps.end();
    if (c.whole) {
      EXPECT_TRUE(movedWhole);
      EXPECT_FALSE(oneByOne);
    } else {
      EXPECT_NE(movedWhole, oneByOne);
    }
    if (c.hold) {
      ASSERT_EQ(result.Left.size(), 1u);
      EXPECT_EQ(result.Left[0].Path, held);
      EXPECT_EQ(result.Left[0].Reason, "in use");
    }
    EXPECT_EQ(Whole(), before);
    EXPECT_EQ(identity(sub), subIdentity);
    EXPECT_TRUE(NoBackupsLeft());
  }
  ExpectARunRemovesAll();
}

// Names of every spelling and length (Greek, Japanese, an emoji, 255
// characters, a path of 400), in the application folder itself, which goes one
// by one, and below it, which goes whole: a removal that fails at its end puts
// each back byte for byte under its name, and one that completes leaves none.
TEST_F(RemovalJournalTest, NamesOfEverySpellingAndLengthGoOrComeBack) {
  const std::wstring wideApp = WideFromAnsi(app);
  std::vector<testsupport::NameRow> rows = testsupport::NameRows(wideApp.size());
  rows.push_back({"Greek, in the folder itself", L"\u0391\u03c1\u03c7\u03b5\u03af\u03bf.txt", "top"});
  for (const auto& row : rows)
    ASSERT_TRUE(testsupport::WriteWide(wideApp + L"\\" + row.relative, row.content)) << row.what;
  const std::string before = Whole();
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failing at its end" : "completing");
    RemovalStepHook = [&](const std::string& s, const std::string&) {
      if (fail && s == "end") throw std::runtime_error("failed here");
    };
    if (fail) {
      EXPECT_THROW(Run(name), std::runtime_error);
      for (const auto& row : rows) {
        std::string bytes;
        EXPECT_TRUE(testsupport::ReadWide(wideApp + L"\\" + row.relative, bytes)) << row.what;
        EXPECT_EQ(bytes, row.content) << row.what;
      }
      EXPECT_EQ(Whole(), before);
    } else {
      TRemovalResult result;
      Run(name, nullptr, &result);
      EXPECT_TRUE(result.Left.empty()) << result.Left.front().Path << ": " << result.Left.front().Reason;
      EXPECT_EQ(Whole(), "|||");
      EXPECT_EQ(ListedAttributes(wideApp), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(NoBackupsLeft());
  }
  RemovalStepHook = nullptr;
  EXPECT_TRUE(NeighboursSurvive());
}

// The program that started the run waits for its result: its own file is not
// counted as left; folder and entry go once it has ended (FinishRemoval).
TEST_F(RemovalRunTest, TheWaitingProgramsFileGoesAfterTheRunAndTheEntryWithIt) {
  const std::string app = root + "\\" + name;
  const std::string original = app + "\\remover.exe";
  WriteFile(original, "MZ");
  HANDLE running = CreateFileA(original.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  Register(app);
  Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\n");
  TRemovalResult result;
  Run(name, nullptr, &result, nullptr, original);
  EXPECT_TRUE(result.Left.empty());
  EXPECT_EQ(ExitCodeFor(result), exitcode::kDone);
  EXPECT_EQ(result.FinishLater, app);
  EXPECT_TRUE(Registered());  // the folder is still there
  EXPECT_FALSE(Exists(app + "\\app.exe"));
  CloseHandle(running);
  FinishRemoval(result);
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Registered());
  EXPECT_TRUE(NeighboursSurvive());

  // Anything else left keeps the rest for the next run, the waiting file too.
  MakeFolder(app);
  WriteFile(original, "MZ");
  WriteFile(app + "\\app.exe", "MZ");
  Register(app);
  running = CreateFileA(original.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        0, nullptr);
  HANDLE held = CreateFileA((app + "\\app.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  Run(name, nullptr, &result, nullptr, original);
  CloseHandle(running);
  CloseHandle(held);
  ASSERT_EQ(result.Left.size(), 1u);
  EXPECT_EQ(result.Left[0].Path, app + "\\app.exe");
  EXPECT_TRUE(result.FinishLater.empty());
  FinishRemoval(result);
  EXPECT_TRUE(Exists(original));
  EXPECT_TRUE(Registered());
}

// A packaged removal program in a folder of its own: what RunSilentRemoval reads.
std::string Package(const std::string& script) {
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  // A 1 x 1 24-bit bitmap: file header, info header, one padded pixel row.
  const std::string bmp = "BM" + le32(58) + le32(0) + le32(54) + le32(40) + le32(1) + le32(1) +
        std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(4) + le32(0) + le32(0) + le32(0) +
        le32(0) + std::string(4, '\0');
  const std::string bare = "MZ" + std::string(126, '\0');
  return bare + bmp + script + le32(static_cast<uint32_t>(bare.size())) +
         le32(static_cast<uint32_t>(bmp.size())) + le32(static_cast<uint32_t>(script.size())) +
         le32(0);
}

TEST_F(RemovalRunTest, SilentlyEachEndHasItsExitCodeAndTheLogItsText) {
  const std::string exe = dir / "copy\\remover.exe";
  const std::string scriptFolder = dir / "origin\\";
  MakeFolder(dir / "copy");
  MakeFolder(dir / "origin");
  const std::string good = "[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" +
                           name + "\r\n";
  const struct {
    const char* kind;
    std::string program;
    int code;
    std::string log;
    bool removed;
  } cases[] = {
      {"no package", "MZ" + std::string(200, '\0'), exitcode::kDamagedPackage,
       "UnInstall determined that the \"" + exe +
           "\" file is corrupt (bad .exe image). You have to manually uninstall the Application "
           "Application terminated.\r\n",
       false},
      {"a bad desktop link line",
       Package(good + "[Groups]\r\nDesktopIcon=x,,a,,,,seven,1,0,\r\n"), exitcode::kScript,
       "Took back the removal: 0 files removed, 1 restored, 0 folders removed, 0 entries "
       "restored, 0 left\r\nDone.\r\n'seven' is not a valid integer value\r\n",
       false},
      {"removed", Package(good), exitcode::kDone, "Done.\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    WriteFile(exe, c.program);
    DeleteFileA((scriptFolder + "remover.inf").c_str());
    const std::string logPath = dir / "log.txt";
    DeleteFileA(logPath.c_str());
    TRemovalResult result;
    int code = -1;
    {
      TRunLog log;
      ASSERT_TRUE(log.Open(logPath));
      code = RunSilentRemoval(HeldFile(exe).file, scriptFolder, &log, "", result);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ReadFile(logPath), c.log);
    EXPECT_EQ(IsFolder(root + "\\" + name), !c.removed);
    EXPECT_TRUE(result.Left.empty());
    // The script goes beside the program the user started, never beside the copy.
    EXPECT_EQ(Exists(scriptFolder + "remover.inf"), c.code != exitcode::kDamagedPackage);
    EXPECT_FALSE(Exists(dir / "copy\\remover.inf"));
  }
}

TEST(HandOver, FreshFoldersAreNewEmptyAndUnguessable) {
  TempDir dir;
  const std::string a = MakeFreshFolder(dir.path(), id::kCopyFolderPrefix);
  const std::string b = MakeFreshFolder(dir.path(), id::kCopyFolderPrefix);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& f : {a, b}) {
    EXPECT_TRUE(IsFolder(f));
    EXPECT_EQ(f.rfind(dir / "QuorvelRemoval-", 0), 0u) << f;
    EXPECT_EQ(f.size(), (dir / "QuorvelRemoval-").size() + 32) << f;
    // Nothing but "." and ".." in it.
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((f + "\\*").c_str(), &found);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    int entries = 0;
    do {
      ++entries;
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    EXPECT_EQ(entries, 2) << f;
  }
  EXPECT_EQ(MakeFreshFolder(dir / "no such folder", id::kCopyFolderPrefix), "");
}

// Only a real hand-over makes a copy: made-up switches are not one.
TEST(HandOver, SwitchesThatAreNoHandOverAreRefused) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  // Each case gets handles of its own, as a copy does: an accepted hand-over owns them.
  struct Handles {
    HANDLE process = nullptr, pipe = nullptr;
    std::string Text(HANDLE h) const { return std::to_string(reinterpret_cast<uintptr_t>(h)); }
    std::string Both() const { return Text(process) + "," + Text(pipe); }
  };
  const std::string origin = "/ORIGIN=C:\\Program Files\\Product\\remover.exe";
  using Args = std::vector<std::string>;
  const struct {
    const char* why;
    std::function<Args(const Handles&)> args;
    bool copy;
  } cases[] = {
      {"no switches", [](const Handles&) { return Args{}; }, false},
      {"origin alone", [&](const Handles&) { return Args{origin}; }, false},
      {"handles alone", [](const Handles& h) { return Args{"/HANDOVER=" + h.Both()}; }, false},
      {"made-up handles", [&](const Handles&) { return Args{origin, "/HANDOVER=1,2"}; }, false},
      {"a third number",
       [&](const Handles& h) { return Args{origin, "/HANDOVER=" + h.Both() + ",3"}; }, false},
      // Only digits, as the original writes them.
      {"a blank before them",
       [&](const Handles& h) { return Args{origin, "/HANDOVER= " + h.Both()}; }, false},
      {"a sign", [&](const Handles& h) { return Args{origin, "/HANDOVER=+" + h.Both()}; }, false},
      {"the second number missing",
       [&](const Handles& h) { return Args{origin, "/HANDOVER=" + h.Text(h.process) + ","}; },
       false},
      {"a number past any handle",
       [&](const Handles& h) {
         return Args{origin, "/HANDOVER=" + h.Text(h.process) + ",184467440737095516160"};
       },
       false},
      {"kinds swapped",
       [&](const Handles& h) {
         return Args{origin, "/HANDOVER=" + h.Text(h.pipe) + "," + h.Text(h.process)};
       },
       false},
      {"a relative origin",
       [](const Handles& h) { return Args{"/ORIGIN=remover.exe", "/HANDOVER=" + h.Both()}; },
       false},
      {"the original's", [&](const Handles& h) { return Args{origin, "/HANDOVER=" + h.Both()}; },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Handles h;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                &h.process, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                FALSE, 0));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), writeEnd, GetCurrentProcess(), &h.pipe, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    bool accepted = false;
    {
      THandOver handOver;
      accepted = handOver.Read(ParseSwitches(c.args(h), {kOriginSwitch, kHandOverSwitch}));
      EXPECT_EQ(accepted, c.copy);
      if (accepted) {
        EXPECT_EQ(handOver.OriginFolder(), "C:\\Program Files\\Product\\");
        handOver.ReportResult(7);
        int32_t code = 0;
        DWORD got = 0;
        EXPECT_TRUE(::ReadFile(readEnd, &code, sizeof code, &got, nullptr));
        EXPECT_EQ(code, 7);
      }
    }
    if (!accepted) {
      CloseHandle(h.process);
      CloseHandle(h.pipe);
    }
  }
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

}  // namespace

// An upgrade killed part-way left its journal: the removal takes it back
// first (the old file back, the new one gone), says so, and then removes the
// product as usual. Wine keeps no access lists: the folder check is the test's.
TEST_F(RemovalRunTest, AKilledInstallIsTakenBackBeforeTheRemoval) {
  const std::string app = root + "\\" + name;
  struct Trusting {
    Trusting() { JournalFolderTrusted = [](const std::string&) { return true; }; }
    ~Trusting() { JournalFolderTrusted = AdministratorsOnlyFolder; }
  } trusting;
  {
    TJournal killed({app, root, programs, desktop});
    DWORD error = 0;
    ASSERT_TRUE(killed.Replace(app + "\\app.exe", error)) << error;
    WriteFile(app + "\\app.exe", "MZ v2");
    killed.BeforeCreate(app + "\\new.dll");
    WriteFile(app + "\\new.dll", "v2");
    // Neither committed nor taken back: the process ended here.
  }
  ASSERT_TRUE(IsFolder(JournalFolderFor(app)));
  Script("[Setup]\r\nTitle=" + name + "\r\nRoot=" + root + "\r\nAppFolder=" + name +
         "\r\n[Groups]\r\nAppGroup=" + name + "\r\n" + links);
  const std::string logPath = dir / "log.txt";
  {
    TRunLog log;
    ASSERT_TRUE(log.Open(logPath));
    Run(name, nullptr, nullptr, &log);
  }
  EXPECT_EQ(ReadFile(logPath).rfind("Took back an install that did not end: 1 files removed, 1 "
                                    "restored, 0 folders removed, 0 entries restored, 0 left\r\n",
                                    0),
            0u)
      << ReadFile(logPath);
  EXPECT_FALSE(Exists(JournalFolderFor(app)));
  EXPECT_FALSE(Exists(app));
  EXPECT_TRUE(NeighboursSurvive());
}
