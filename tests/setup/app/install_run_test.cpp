// The install run against real files, with a recording view in place of the window.
#include "install_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "Deletion.h"
#include "ElevatedStart.h"
#include "Journal.h"
#include "ProgramsInUse.h"
#include "ITools.h"
#include "UninstallEntry.h"
#include "app_helpers.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "support/external_app.h"
#include "support/in_use_answers.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace setuptest;
using namespace testsupport;

namespace {

struct Recorder : IInstallView {
  std::vector<std::string> statuses;
  int max = 100, position = 0, dialogs = 0;
  std::vector<TFolderReason> reasons;
  bool hourglass = false, hourglassEver = false, finished = false;
  std::function<void()> onDialog;
  std::function<void(const std::string&)> onStatus;
  void SetStatus(const std::string& text) override {
    statuses.push_back(text);
    if (onStatus) onStatus(text);
  }
  void SetProgressMax(int m) override {
    max = m;
    position = std::min(position, m);
  }
  void SetProgressPosition(int p) override { position = p; }
  void StepProgress() override {
    position = std::min(position + 1, max);
    if (onStep) onStep();
  }
  std::function<void()> onStep;
  bool showsStatus = true;
  bool ShowsStatus() const override { return showsStatus; }
  void ShowFolderDialog(TFolderReason why) override {
    ++dialogs;
    reasons.push_back(why);
    if (onDialog) onDialog();
  }
  void SetHourglass(bool on) override {
    hourglass = on;
    hourglassEver |= on;
  }
  void ShowFinished() override { finished = true; }
  testsupport::InUseAnswers inUse;
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs, bool) override {
    return inUse.Next(programs);
  }
};

// Puts a free-space query in place for one test.
struct FreeSpaceOverride {
  explicit FreeSpaceOverride(std::function<int64_t(const std::string&)> f) {
    FreeSpaceQuery = std::move(f);
  }
  ~FreeSpaceOverride() { FreeSpaceQuery = FreeSpaceOf; }
};

class InstallRunTest : public ::testing::Test {
 protected:
  TempDir dir;
  TRunState state;
  Recorder view;
  std::string title = UniqueName();
  std::string root = dir / "root\\";

  void SetUp() override {
    MakeFolder(dir / "files");
    MakeFolder(dir / "files\\Prod");
    WriteFile(dir / "files\\Prod\\app.txt", "app");
    WriteFile(dir / "files\\Prod\\remover.exe", "MZ");
    MakeFolder(dir / "files\\Prod\\sub");
    WriteFile(dir / "files\\Prod\\sub\\data.bin", std::string(3000, 'd'));
    packer::BuildCabinet(dir / "files", dir / "data.cab");
    state.CabinetPath = dir / "data.cab";
  }
  void TearDown() override {
    RemoveAll(ProgramsFolder() + title);
    DeleteFileA((DesktopFolderPath() + title + " desk.lnk").c_str());
    RemoveEntry(title);
  }
  // [Setup] with Title and Root, then extra lines.
  void Script(const std::string& extra, const std::string& rootLine = "") {
    std::string text = "[Setup]\r\nTitle=" + title + "\r\n" +
                       (rootLine.empty() ? "Root=" + root : rootLine) + "\r\n" + extra;
    // A new file each time: the platform caches profile files by name and time.
    state.ScriptPath = dir / ("setup" + std::to_string(++scripts_) + ".inf");
    WriteFile(state.ScriptPath, text);
    state.Script = std::make_unique<TSetupScript>(state.ScriptPath);
    state.Title = state.Script->Title();
  }
  void Run() {
    TInstallRun run(state, view);
    run.Execute();
  }
  std::string Group() const { return ProgramsFolder() + title + "\\"; }
  int scripts_ = 0;
};

}  // namespace

TEST_F(InstallRunTest, ExtractsShowsEachFileAndMakesTheLinksInOrder) {
  Script("AppFolder=Prod\r\nStoredObjects=3\r\n[Additional]\r\nURL=http://q.example/\r\n"
         "[Groups]\r\nSCount=1\r\nShortcut.0=App,Runs it,Prod\\app.txt,,Prod,,0,1,0,\r\n");
  Run();
  EXPECT_EQ(ReadFile(root + "Prod\\sub\\data.bin"), std::string(3000, 'd'));
  EXPECT_EQ(ReadFile(root + "Prod\\" + title + ".url"),
            "[InternetShortcut]\r\nURL=http://q.example/");
  const std::vector<std::string> expected = {
      "Decompressing: \"app.txt\", size: 3 B",
      "Decompressing: \"remover.exe\", size: 2 B",
      "Decompressing: \"data.bin\", size: 2 kB",
      "Done.",
      "Creating URL information...",
      "Done.",
      "Creating Shell Link: \"App\"",
      "Creating URL Link: \"" + title + ".url\"",
      "Done."};
  EXPECT_EQ(view.statuses, expected);
  EXPECT_EQ(view.max, 1);
  EXPECT_EQ(view.position, 1);
  EXPECT_TRUE(view.finished);
  EXPECT_TRUE(view.hourglassEver);
  EXPECT_FALSE(view.hourglass);
  EXPECT_TRUE(state.Finished);
  EXPECT_TRUE(Exists(Group() + "App.lnk"));
  EXPECT_TRUE(Exists(Group() + "UnInstall " + title + ".lnk"));
  EXPECT_TRUE(Exists(Group() + "Go to " + title + ".lnk"));
}

TEST_F(InstallRunTest, MissingShortcutLineShowsAnEmptyNameAndOnlyAdvances) {
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=3\r\n"
         "Shortcut.0=First,,Prod\\app.txt,,Prod,,0,1,0,\r\n"
         "Shortcut.2=Third,,Prod\\app.txt,,Prod,,0,1,0,\r\n");
  Run();
  EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), "Creating Shell Link: \"\""),
            view.statuses.end());
  EXPECT_EQ(view.max, 3);
  EXPECT_EQ(view.position, 3);
  EXPECT_TRUE(Exists(Group() + "First.lnk"));
  EXPECT_TRUE(Exists(Group() + "Third.lnk"));
  EXPECT_TRUE(Exists(Group() + "UnInstall " + title + ".lnk"));
}

TEST_F(InstallRunTest, NoOrNegativeCountsMakeNoLinksAndNoProgress) {
  for (const std::string& extra :
       {std::string("AppFolder=Prod\r\n[Additional]\r\nURL=http://x/\r\n"),
        std::string("AppFolder=Prod\r\nStoredObjects=-4\r\n[Groups]\r\nSCount=-2\r\n"
                    "Shortcut.0=A,,Prod\\app.txt,,,,0,1,0,\r\n")}) {
    SCOPED_TRACE(extra);
    view = Recorder();
    state.Finished = false;
    Script(extra);
    Run();
    EXPECT_TRUE(Exists(root + "Prod\\app.txt"));
    EXPECT_FALSE(Exists(ProgramsFolder() + title));
    EXPECT_TRUE(state.Finished);
    EXPECT_EQ(view.statuses.back(), "Done.");
  }
  EXPECT_EQ(view.max, 0);  // StoredObjects -4 counts as 0
}

TEST_F(InstallRunTest, EmptyOrMissingRootIsRefusedBeforeAnythingIsWritten) {
  for (const std::string rootLine : {"Root=", "Publisher=nobody"}) {
    SCOPED_TRACE(rootLine);
    Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n", rootLine);
    EXPECT_THROW(Run(), EScriptError);
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_FALSE(view.hourglassEver);
    EXPECT_FALSE(state.Finished);
    EXPECT_FALSE(Exists(ProgramsFolder() + title));
  }
}

TEST_F(InstallRunTest, DamagedCabinetEndsEarlyWithDoneAndNoLinks) {
  WriteFile(dir / "bad.cab", "MSCF but not really a cabinet at all");
  state.CabinetPath = dir / "bad.cab";
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\nShortcut.0=A,,Prod\\app.txt,,,,0,1,0,\r\n");
  try {
    Run();
    FAIL() << "no error";
  } catch (const ECabinetError& e) {
    EXPECT_EQ(std::string(e.what()), "Cabinet error " + std::to_string(e.ErrorCode) + " (type " +
                                         std::to_string(e.ErrorType) + ")");
  }
  EXPECT_EQ(view.statuses.back(), "Done.");
  EXPECT_FALSE(view.hourglass);
  EXPECT_FALSE(state.Finished);
  EXPECT_FALSE(view.finished);
  EXPECT_FALSE(Exists(ProgramsFolder() + title));
}

// Memory running out mid-extraction names the file it stopped at, never "std::bad_alloc".
TEST_F(InstallRunTest, RunningOutOfMemoryNamesTheStep) {
  Script("AppFolder=Prod\r\n");
  const auto expectStoppedAtDataBin = [&] {
    try {
      Run();
      FAIL() << "no error";
    } catch (const EFileWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Not enough memory. The setup stopped at: Decompressing: \"data.bin\", size: 2 kB");
    }
    EXPECT_FALSE(state.Finished);
  };
  view.onStatus = [](const std::string& text) {
    if (text.find("data.bin") != std::string::npos) throw std::bad_alloc();
  };
  expectStoppedAtDataBin();

  // A view without a status line (a silent run) gets no file's text, and the
  // error names the file all the same.
  view = Recorder();
  view.showsStatus = false;
  int steps = 0;
  view.onStep = [&] {
    if (++steps == 3) throw std::bad_alloc();  // the third file stored: data.bin
  };
  expectStoppedAtDataBin();
  for (const std::string& text : view.statuses)
    EXPECT_EQ(text.find("Decompressing"), std::string::npos) << text;
}

// Names from the script that become parts of written paths stay in their folder.
TEST_F(InstallRunTest, NamesThatWouldLeaveTheirFolderAreRefused) {
  struct Case {
    std::string title, extra, outside;
    bool finished;  // the refusal came during link-making, which still finishes
  };
  const std::string evil = UniqueName("evil");
  const std::vector<Case> cases = {
      {"..\\" + evil, "[Additional]\r\nURL=http://x/\r\n", root + evil + ".url", false},
      {"", "[Groups]\r\nSCount=1\r\nAppGroup=..\\" + evil + "\r\n",
       ProgramsFolder() + "..\\" + evil, true},
      {"", "[Groups]\r\nSCount=1\r\nAppGroup=\\" + evil + "\r\n", "\\" + evil, true},
      {"", "[Groups]\r\nSCount=1\r\nAppGroup=C:" + evil + "\r\n", "C:" + evil, true},
      {"", "[Groups]\r\nSCount=1\r\nShortcut.0=..\\..\\" + evil + ",,Prod\\app.txt,,,,0,1,0,\r\n",
       ProgramsFolder() + "..\\" + evil + ".lnk", true},
      {"", "[Groups]\r\nSCount=1\r\nDesktopIcon=..\\" + evil + ",,Prod\\app.txt,,,,0,1,0,\r\n",
       DesktopFolderPath() + "..\\" + evil + ".lnk", true},
      {"\\..\\..\\" + evil, "[Groups]\r\nSCount=1\r\n", ProgramsFolder() + evil + ".lnk", true},
      // Device names and names the platform would trim name something else.
      {"NUL", "[Additional]\r\nURL=http://x/\r\n", "", false},
      {"", "[Groups]\r\nSCount=1\r\nAppGroup=LPT1\r\n", "", true},
      {"", "[Groups]\r\nSCount=1\r\nAppGroup=" + evil + ".\r\n", ProgramsFolder() + evil, true},
      {"", "[Groups]\r\nSCount=1\r\nShortcut.0=CON,,Prod\\app.txt,,,,0,1,0,\r\n", "", true},
      {"", "[Groups]\r\nSCount=1\r\nDesktopIcon=aux.old,,Prod\\app.txt,,,,0,1,0,\r\n", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " | " + c.extra);
    view = Recorder();
    state.Finished = false;
    Script("AppFolder=Prod\r\n" + c.extra);
    if (!c.title.empty()) state.Title = c.title;
    EXPECT_THROW(Run(), EUnsafeName);
    if (!c.outside.empty()) {
      EXPECT_FALSE(Exists(c.outside));
    }
    EXPECT_EQ(state.Finished, c.finished);
    EXPECT_FALSE(view.hourglass);
    EXPECT_EQ(view.statuses.back(), "Done.");
  }
}

// The product's folder is a plain folder below Root, checked before anything
// is written; an empty one puts the product straight into Root.
TEST_F(InstallRunTest, AppFolderMustStayBelowRoot) {
  const std::string evil = UniqueName("evil");
  for (const std::string& appFolder :
       {"..\\..\\" + evil, "C:\\" + evil, "\\" + evil, std::string("CON"), std::string("Prod."),
        std::string("Prod\\..\\..")}) {
    SCOPED_TRACE(appFolder);
    view = Recorder();
    state.Finished = false;
    Script("AppFolder=" + appFolder + "\r\n[Additional]\r\nURL=http://x/\r\n"
           "[Groups]\r\nSCount=1\r\nShortcut.0=App,,Prod\\app.txt,,,,0,1,0,\r\n");
    EXPECT_THROW(Run(), EUnsafeName);
    EXPECT_FALSE(Exists(root));  // nothing extracted, not even Root made
    EXPECT_FALSE(Exists(Group()));
    EXPECT_FALSE(state.Finished);
  }
  view = Recorder();
  Script("AppFolder=\r\n[Additional]\r\nURL=http://x/\r\n[Groups]\r\nSCount=1\r\n");
  Run();
  EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");
  EXPECT_EQ(ReadFile(root + title + ".url"), "[InternetShortcut]\r\nURL=http://x/");
  EXPECT_TRUE(state.Finished);
}

// No count can keep the run busy: the link loop ends after the last line the
// script holds, with the same links and a full progress bar.
TEST_F(InstallRunTest, AHugeLinkCountEndsAfterTheLastLine) {
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=2147483647\r\n"
         "Shortcut.0=First,,Prod\\app.txt,,Prod,,0,1,0,\r\n"
         "Shortcut.2=Third,,Prod\\app.txt,,Prod,,0,1,0,\r\n"
         "Shortcut.07=Padded,,Prod\\app.txt,,Prod,,0,1,0,\r\n");
  Run();
  EXPECT_TRUE(Exists(Group() + "First.lnk"));
  EXPECT_TRUE(Exists(Group() + "Third.lnk"));
  EXPECT_FALSE(Exists(Group() + "Padded.lnk"));  // the run never asks for "Shortcut.07"
  EXPECT_TRUE(Exists(Group() + "UnInstall " + title + ".lnk"));
  EXPECT_EQ(std::count(view.statuses.begin(), view.statuses.end(), "Creating Shell Link: \"\""), 1);
  EXPECT_EQ(view.max, 2147483647);
  EXPECT_EQ(view.position, view.max);
  EXPECT_TRUE(state.Finished);

  // A count with no lines at all still makes the removal link in its group.
  view = Recorder();
  state.Finished = false;
  RemoveAll(Group());
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1000000\r\n");
  Run();
  EXPECT_TRUE(Exists(Group() + "UnInstall " + title + ".lnk"));
  EXPECT_EQ(view.position, 1000000);
}

// Links planted below Root by another user never receive the product's files
// or its web shortcut.
TEST_F(InstallRunTest, NothingIsWrittenThroughALinkBelowRoot) {
  MakeFolder(dir / "victim");
  MakeFolder(root);
  ASSERT_TRUE(MakeFolderLink(root + "Prod", dir / "victim"));
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\nShortcut.0=App,,Prod\\app.txt,,,,0,1,0,\r\n");
  EXPECT_THROW(Run(), ECabinetError);
  EXPECT_FALSE(Exists(dir / "victim\\app.txt"));
  EXPECT_FALSE(Exists(Group()));
  EXPECT_FALSE(state.Finished);
  RemoveAll(root + "Prod");

  // The web shortcut goes into a folder the cabinet does not fill: a link there too.
  view = Recorder();
  state.Finished = false;
  ASSERT_TRUE(MakeFolderLink(root + "Web", dir / "victim"));
  Script("AppFolder=Web\r\n[Additional]\r\nURL=http://x/\r\n");
  EXPECT_THROW(Run(), EFileWriteError);
  EXPECT_FALSE(Exists(dir / "victim\\" + title + ".url"));
  // The run is taken back: the files it had extracted go again.
  EXPECT_FALSE(Exists(root + "Prod\\app.txt"));
  RemoveAll(root + "Web");
}

TEST_F(InstallRunTest, ShortSpaceOpensTheDialogOnceMoreAfterSelAppFolder) {
  FreeSpaceOverride small([](const std::string&) { return int64_t(100); });
  Script("AppFolder=Prod\r\nMinDiskSpace=1000\r\n");
  Run();
  EXPECT_EQ(view.dialogs, 1);
  EXPECT_EQ(view.reasons, std::vector<TFolderReason>{TFolderReason::TooLittleSpace});
  view = Recorder();
  state.Finished = false;
  Script("AppFolder=Prod\r\nMinDiskSpace=1000\r\nSelAppFolder=2\r\n");
  Run();
  EXPECT_EQ(view.dialogs, 2);
  EXPECT_EQ(view.reasons,
            (std::vector<TFolderReason>{TFolderReason::Asked, TFolderReason::TooLittleSpace}));
  // Enough room: only SelAppFolder asks.
  FreeSpaceQuery = [](const std::string&) { return int64_t(1) << 40; };
  view = Recorder();
  state.Finished = false;
  Run();
  EXPECT_EQ(view.dialogs, 1);
}

TEST_F(InstallRunTest, ExitInTheDialogStopsBeforeAnythingIsExtracted) {
  FreeSpaceOverride small([](const std::string&) { return int64_t(0); });
  Script("AppFolder=Prod\r\nMinDiskSpace=1000\r\nSelAppFolder=1\r\n");
  view.onDialog = [&] { state.Finished = true; };
  Run();
  EXPECT_EQ(view.dialogs, 1);  // not asked a second time for the short space
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(view.statuses.empty());
  EXPECT_FALSE(view.hourglassEver);
}

TEST_F(InstallRunTest, RootOnAMissingDriveOpensTheDialogAndTheChosenFolderIsUsed) {
  const DWORD drives = GetLogicalDrives();
  char letter = 0;
  for (char c = 'Y'; c > 'D'; --c)
    if (!(drives & (1u << (c - 'A')))) letter = c;
  ASSERT_NE(letter, 0);
  Script("AppFolder=Prod\r\n", std::string("Root=") + letter + ":\\Apps");
  const std::string chosen = dir / "chosen";
  view.onDialog = [&] { state.Root = AddSlash(chosen); };
  Run();
  EXPECT_EQ(view.dialogs, 1);
  EXPECT_TRUE(Exists(chosen + "\\Prod\\app.txt"));
}

std::string Today() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char date[16];
  snprintf(date, sizeof date, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  return date;
}

// Once the removal link is made and the cabinet held the removal program, the
// product is listed in Apps & Features with what the script and the run know.
TEST_F(InstallRunTest, RegistersTheProductOnceItsRemovalLinkIsMade) {
  Script("AppFolder=Prod\r\nPublisher=Test Makers\r\nVersion=1.2.0.14\r\n"
         "[Additional]\r\nURL=https://q.example/\r\n[Groups]\r\nSCount=1\r\n"
         "Shortcut.0=App,Runs it,Prod\\app.txt,,Prod,Prod\\app.txt,2,1,0,\r\n");
  const std::string before = Today();
  Run();
  const std::string after = Today();
  TUninstallEntry e;
  ASSERT_TRUE(ReadUninstallEntry(title, e));
  const std::string remover = root + "Prod\\remover.exe";
  EXPECT_EQ(e.DisplayName, title);
  EXPECT_EQ(e.UninstallString, "\"" + remover + "\"");
  EXPECT_EQ(e.QuietUninstallString, "\"" + remover + "\" /S");
  EXPECT_EQ(e.DisplayIcon, root + "Prod\\app.txt,2");  // the product's own picture
  EXPECT_EQ(e.Publisher, "Test Makers");
  EXPECT_EQ(e.URLInfoAbout, "https://q.example/");
  EXPECT_EQ(e.InstallLocation, root + "Prod");
  EXPECT_EQ(e.DisplayVersion, "1.2.0.14");
  EXPECT_EQ(e.EstimatedSize, 3u);  // 3 + 2 + 3000 bytes, in KiB rounded up
  EXPECT_TRUE(e.InstallDate == before || e.InstallDate == after) << e.InstallDate;
  EXPECT_EQ(view.statuses.back(), "Done.");
}

// Listed whenever the product holds its removal program, links or none.
TEST_F(InstallRunTest, ListedWheneverTheProductHoldsItsRemovalProgram) {
  const struct {
    std::string script;
    bool removerInCabinet;
    bool listed;
    const char* why;
  } cases[] = {
      {"AppFolder=Prod\r\n", true, true, "SCount 0: no links at all"},
      {"AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n", true, true, "with links"},
      {"AppFolder=Other\r\n[Groups]\r\nSCount=1\r\n", true, false,
       "remover.exe stored elsewhere"},
      {"AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n", false, false, "no remover.exe stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    view = Recorder();
    state.Finished = false;
    RemoveEntry(title);
    if (!c.removerInCabinet) {
      DeleteFileA((dir / "files\\Prod\\remover.exe").c_str());
      packer::BuildCabinet(dir / "files", dir / "data.cab");
    }
    Script(c.script);
    Run();
    TUninstallEntry e;
    EXPECT_EQ(ReadUninstallEntry(title, e), c.listed);
    if (c.listed) {
      EXPECT_EQ(e.InstallLocation, root + "Prod");
    }
    EXPECT_TRUE(state.Finished);
    EXPECT_EQ(view.statuses.back(), "Done.");
  }
}

// The first link's icon is better than the removal program's only when it was installed.
TEST_F(InstallRunTest, TheIconIsTheRemovalProgramsUnlessTheFirstLinkShowsAnInstalledOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"Shortcut.0=App,,Prod\\app.txt,,Prod,Prod\\app.txt,0,1,0,", "Prod\\app.txt"},
      {"Shortcut.0=App,,Prod\\app.txt,,Prod,,0,1,0,", "Prod\\remover.exe"},
      {"Shortcut.0=App,,Prod\\app.txt,,Prod,Prod\\gone.ico,0,1,0,", "Prod\\remover.exe"},
      {"Shortcut.1=App,,Prod\\app.txt,,Prod,Prod\\app.txt,0,1,0,", "Prod\\remover.exe"},
  };
  for (const auto& [line, icon] : cases) {
    SCOPED_TRACE(line);
    view = Recorder();
    state.Finished = false;
    Script("AppFolder=Prod\r\n[Groups]\r\nSCount=2\r\n" + line + "\r\n");
    Run();
    TUninstallEntry e;
    ASSERT_TRUE(ReadUninstallEntry(title, e));
    EXPECT_EQ(e.DisplayIcon, root + icon);
  }
}

// A title that cannot name an entry of its own lists the product under the
// install's own key; one that cannot be part of any key name leaves the
// product unlisted, says why when the run finishes, and is no error.
TEST_F(InstallRunTest, ATitleThatIsNoPlainNameTakesTheOwnKeyOrIsNotListed) {
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n");
  state.Title = title + ".";
  Run();
  EXPECT_EQ(view.statuses.back(), "Done.");
  TUninstallEntry e;
  EXPECT_FALSE(ReadUninstallEntry(title + ".", e));
  const std::vector<std::string> keys = UninstallKeyNames(title + ".", true, root + "Prod");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].rfind(title + ". (", 0), 0u) << keys[0];
  ASSERT_TRUE(ReadUninstallEntry(keys[0], e));
  EXPECT_EQ(e.DisplayName, title + ".");
  RemoveEntry(keys[0]);

  view = Recorder();
  state.Finished = false;
  Script("AppFolder=Prod\r\n");
  state.Title = title + "\\x";
  Run();
  EXPECT_TRUE(state.Finished);
  EXPECT_TRUE(view.finished);
  EXPECT_EQ(view.statuses.back(), "Done. Not listed in Apps & Features: the title \"" + title +
                                      "\\x\" cannot name its entry, which takes one plain name "
                                      "of at most 255 characters.");
  EXPECT_FALSE(ReadUninstallEntry(title, e));
}

// An upgrade while the product runs: the held file is named, Install stays,
// and once the program has let go the same run completes.
TEST_F(InstallRunTest, AFileInUseIsNamedAndInstallingAgainCompletes) {
  Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\n");
  MakeFolder(root);
  MakeFolder(root + "Prod");
  const std::string held = root + "Prod\\app.txt";
  WriteFile(held, "old");
  // Held as a running program holds its own file: others may read it, not write it.
  HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  try {
    Run();
    ADD_FAILURE() << "no error";
  } catch (const EFileInUse& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cabinet error 11 (type 0): \"" + held +
                  "\" is in use by a running program and cannot be replaced. Close that "
                  "program, then install again.");
  }
  CloseHandle(h);
  EXPECT_FALSE(state.Finished);
  EXPECT_FALSE(view.finished);  // Install stays for another try
  EXPECT_EQ(view.statuses.back(), "Done.");
  EXPECT_FALSE(Exists(Group()));

  view = Recorder();
  Run();
  EXPECT_EQ(ReadFile(held), "app");
  EXPECT_TRUE(state.Finished);
  EXPECT_TRUE(Exists(Group() + "UnInstall " + title + ".lnk"));
}

// Records what a completed upgrade would start again, in place of the
// desktop's shell (Wine's has no folder view to start through).
struct StarterOverride {
  std::vector<std::string> started;
  StarterOverride() {
    DesktopStarter = [this](const TProgramInUse& p) {
      started.push_back(p.File);
      return true;
    };
  }
  ~StarterOverride() { DesktopStarter = StartThroughDesktopShell; }
};

// An upgrade while a program runs from a file it replaces: the program is
// named (caption and file) before anything changes, closed only when asked,
// never by force unless that is asked too, and started again once the
// upgrade has completed.
TEST_F(InstallRunTest, AProgramHoldingAFileIsNamedFirstAndClosedOnlyOnRequest) {
  const std::string holder = ReadFile(QUORVEL_HOLDER);
  ASSERT_FALSE(holder.empty());
  WriteFile(dir / "files\\Prod\\holder.exe", holder + "new");
  packer::BuildCabinet(dir / "files", dir / "data.cab");
  const std::string installed = root + "Prod\\holder.exe";
  const std::string installFolder = InstallFolder(root, "Prod");
  struct Case {
    const char* name;
    bool refuses;
    TInUseSwitches inUse;
    std::vector<TInUseAnswer> answers;
    bool userClosesIt;  // closed by the user while the box is shown
    size_t asks;
    bool completes;
    bool restarted;
  };
  using A = TInUseAnswer;
  const Case cases[] = {
      {"cancel", false, {}, {A::Cancel}, false, 1, false, false},
      {"close", false, {}, {A::Close}, false, 1, true, true},
      {"close, not started again", false, {false, false, true}, {A::Close}, false, 1, true, false},
      {"retry once the user closed it", false, {}, {A::Retry}, true, 1, true, false},
      {"refuses, then cancel", true, {}, {A::Close, A::Cancel}, false, 2, false, false},
      {"refuses, ended by force", true, {false, true, false}, {A::Close}, false, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAll(DelSlash(root));
    MakeFolder(root);
    MakeFolder(root + "Prod");
    WriteFile(root + "Prod\\app.txt", "old");
    WriteFile(installed, holder);
    ExternalApp program;
    const std::string caption = "Holder " + title;
    ASSERT_TRUE(program.StartWith(installed, QuoteArgument(caption) + (c.refuses ? " refuse" : "")));
    HWND window = program.WaitWindow(caption, 60000);
    ASSERT_NE(window, nullptr);

    Script("AppFolder=Prod\r\n");
    state.Finished = false;
    state.InUse = c.inUse;
    view = Recorder();
    view.inUse.answers = c.answers;
    view.inUse.onAsk = [&] {
      if (c.userClosesIt && view.inUse.asked.size() == 1) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        program.WaitExit(60000);
      }
    };
    StarterOverride starter;
    Run();

    ASSERT_EQ(view.inUse.asked.size(), c.asks);
    for (const auto& asked : view.inUse.asked) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].Title, caption);
      EXPECT_TRUE(SameFile(asked[0].File, installed)) << asked[0].File;
    }
    EXPECT_EQ(state.Finished, c.completes);
    EXPECT_EQ(view.finished, c.completes);
    EXPECT_FALSE(view.hourglass);
    EXPECT_EQ(program.Running(), !c.completes);
    EXPECT_EQ(ReadFile(installed), c.completes ? holder + "new" : holder);
    EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), c.completes ? "app" : "old");
    if (!c.completes) {
      // Nothing was changed: no journal, no new file, no group.
      EXPECT_FALSE(Exists(JournalFolderFor(installFolder)));
      EXPECT_FALSE(Exists(root + "Prod\\sub"));
      EXPECT_TRUE(view.statuses.empty()) << view.statuses.front();
    }
    ASSERT_EQ(starter.started.size(), c.restarted ? 1u : 0u);
    if (c.restarted) EXPECT_TRUE(SameFile(starter.started[0], installed));
    RemoveEntry(title);
  }
}

// With a log, every status text the window shows is a line of it, and an
// error's text the last line.
TEST_F(InstallRunTest, TheLogGetsEachStatusAndTheError) {
  const std::string path = dir / "setup.log";
  {
    TRunLog log;
    ASSERT_TRUE(log.Open(path));
    state.Log = &log;
    Script("AppFolder=Prod\r\n[Groups]\r\nSCount=1\r\nShortcut.0=App,,Prod\\app.txt,,,,x,1,0,\r\n");
    EXPECT_THROW(Run(), EConvertError);
    state.Log = nullptr;
  }
  std::string expected;
  for (const std::string& line : view.statuses) expected += line + "\r\n";
  expected += "'x' is not a valid integer value\r\n";
  EXPECT_EQ(ReadFile(path), expected);
  // Three files and Done., then the finishing Done.: the bad line fails before its status.
  EXPECT_EQ(view.statuses.size(), 5u);
}

TEST(FreeSpace, DriveRootsMissingDrivesAndPathsWithoutALetter) {
  // Other programs write to the same disk meanwhile: the drive root's reading is
  // taken on both sides, and the answer must lie between them (with some slack).
  ULARGE_INTEGER before{}, after{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &before, &total, &free));
  const int64_t answer = FreeSpaceOf("c:\\no\\such\\folder");
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &after, &total, &free));
  const int64_t slack = int64_t(64) << 20;
  EXPECT_GE(answer, int64_t(std::min(before.QuadPart, after.QuadPart)) - slack);
  EXPECT_LE(answer, int64_t(std::max(before.QuadPart, after.QuadPart)) + slack);
  const DWORD drives = GetLogicalDrives();
  for (char c = 'D'; c <= 'Y'; ++c)
    if (!(drives & (1u << (c - 'A')))) {
      EXPECT_EQ(FreeSpaceOf(std::string(1, c) + ":\\x"), -1);
      break;
    }
  // A relative path is asked about where it lies, not as drive "a".
  EXPECT_GT(FreeSpaceOf("apps\\not\\there"), 0);
  EXPECT_EQ(FreeSpaceOf(""), -1);
}

TEST(FreeSpace, TextKeepsTheScaleBeyondTwoGigabytes) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0 B"},          {1048576, "1024 kB"},          {-1, "0 GB"},
      {2147483647, "1 GB"}, {int64_t(3) << 30, "3 GB"}, {int64_t(5) << 40, "5120 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FreeSpaceText(bytes), text) << bytes;
}

// Which folders count as Program Files: those the registry names, in either of
// its views, and what lies below them, however written; a folder not made yet
// by the folder it would be made in. A neighbour whose name merely starts the
// same is not one.
TEST(ProgramFiles, FoldersBelowTheRegistrysProgramFilesAreInIt) {
  const std::string programFiles = DelSlash(ExpandPathMacro("<pf>"));
  char x86[MAX_PATH] = "";
  const DWORD n = GetEnvironmentVariableA("ProgramFiles(x86)", x86, sizeof x86);
  ASSERT_FALSE(ProgramFilesFolders().empty());
  for (const std::string& folder : ProgramFilesFolders())
    EXPECT_EQ(folder, ComparableFolderForm(folder));
  TempDir dir;
  struct Case {
    std::string folder;
    bool in;
  };
  std::vector<Case> cases = {
      {programFiles, true},
      {AddSlash(programFiles), true},
      {AddSlash(programFiles) + UniqueName(), true},
      {AddSlash(programFiles) + UniqueName() + "\\deeper", true},
      {AddSlash(programFiles) + "Common Files", true},
      {programFiles + " Extra\\" + UniqueName(), false},
      {programFiles + "Extra", false},
      {dir / "Prod", false},
      {dir.path(), false},
      {programFiles.substr(0, 3), false},
      {"Prod", false},
  };
  if (n > 0 && n < sizeof x86) cases.push_back({AddSlash(x86) + UniqueName(), true});
  char shortName[MAX_PATH] = "";
  const DWORD s = GetShortPathNameA(programFiles.c_str(), shortName, sizeof shortName);
  if (s > 0 && s < sizeof shortName && SameFolder(shortName, programFiles))
    cases.push_back({AddSlash(shortName) + UniqueName(), true});
  for (const Case& c : cases) EXPECT_EQ(InProgramFiles(c.folder), c.in) << c.folder;
}

// The product's own folder, which the removal program Apps & Features starts
// elevated will lie in. Outside Program Files the run makes it new in one call
// with Program Files' rights (kProductFolderSddl); one already there keeps the
// rights it has, and the log says so; inside Program Files it inherits Program
// Files' own. The folders above it are made as before, with their parents'
// rights. Under Wine no folder keeps an ACL: the maker records what it is asked.
TEST_F(InstallRunTest, TheProductFolderGetsProgramFilesRightsOutsideProgramFiles) {
  struct Call {
    std::string folder, sddl;  // sddl "": the parent's rights
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  // Another's folder that appears at the name just before the run makes it.
  bool meanwhile = false;
  struct Recording {
    Recording(std::vector<Call>& calls, const bool& meanwhile) {
      ProductFolderMaker = [&calls, &meanwhile](const std::string& folder, const char* sddl) {
        calls.push_back({folder, sddl ? sddl : ""});
        if (meanwhile) MakeFolder(folder);
        return MakeProductFolderWith(folder, sddl);
      };
    }
    ~Recording() { ProductFolderMaker = MakeProductFolderWith; }
  } recording(calls, meanwhile);
  const std::string inside = AddSlash(ExpandPathMacro("<pf>")) + UniqueName("pf") + "\\";
  const std::string victim = dir / "victim";
  MakeFolder(victim);
  const std::string kept =
      "The folder \"" + root + "Prod\" was there already: it keeps the rights it has.";
  const std::string prod = root + "Prod", deep = dir / "deep\\er\\";
  const std::string rights = kProductFolderSddl;
  // What stands there before the run.
  const std::function<void()> nothing = [] {};
  const std::function<void()> existing = [&] {
    MakeFolder(DelSlash(root));
    MakeFolder(root + "Prod");
  };
  const std::function<void()> existingInside = [&] {
    MakeFolder(DelSlash(inside));
    MakeFolder(inside + "Prod");
  };
  const std::function<void()> link = [&] {
    MakeFolder(DelSlash(root));
    ASSERT_TRUE(MakeFolderLink(root + "Prod", victim));
  };
  const std::function<void()> appearsMeanwhile = [&] { meanwhile = true; };
  const struct {
    const char* what;
    std::string root, appFolder;
    const std::function<void()>& arrange;
    std::vector<Call> calls;
    bool keptLogged;  // the log says root\\Prod was there already
    bool installs;
  } cases[] = {
      {"outside, new", root, "Prod", nothing, {{prod, rights}}, false, true},
      {"outside, new parents", deep, "Prod", nothing, {{deep + "Prod", rights}}, false, true},
      {"outside, no AppFolder", prod + "\\", "", nothing, {{prod, rights}}, false, true},
      {"outside, existing", root, "Prod", existing, {}, true, true},
      {"outside, made meanwhile", root, "Prod", appearsMeanwhile, {{prod, rights}}, true, true},
      {"inside Program Files, new", inside, "Prod", nothing, {{inside + "Prod", ""}}, false, true},
      {"inside Program Files, existing", inside, "Prod", existingInside, {}, false, true},
      {"a link at its name", root, "Prod", link, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAll(DelSlash(root));
    RemoveAll(dir / "deep");
    RemoveAll(DelSlash(inside));
    meanwhile = false;
    c.arrange();
    calls.clear();
    view = Recorder();
    state.Finished = false;
    Script("AppFolder=" + c.appFolder + "\r\n", "Root=" + c.root);
    const std::string logPath = dir / "run.log";
    DeleteFileA(logPath.c_str());
    {
      TRunLog log;
      ASSERT_TRUE(log.Open(logPath));
      state.Log = &log;
      if (c.installs) {
        EXPECT_NO_THROW(Run());
      } else {
        EXPECT_THROW(Run(), ECabinetError);
      }
      state.Log = nullptr;
    }
    EXPECT_EQ(calls, c.calls);
    std::vector<std::string> logged;
    for (const std::string& line : LogLines(logPath))
      if (line.find("was there already") != std::string::npos) logged.push_back(line);
    EXPECT_EQ(logged, c.keptLogged ? std::vector<std::string>{kept} : std::vector<std::string>{});
    if (c.installs) {
      EXPECT_EQ(ReadFile(c.root + "Prod\\app.txt"), "app");
    } else {
      EXPECT_TRUE(FolderNames(victim).empty());
    }
  }
  RemoveAll(DelSlash(root));
  RemoveAll(DelSlash(inside));
}

// One setup or removal of a folder at a time: a second run that meets the
// first one's lock changes nothing. Silent, it ends at once with the text; in
// the window it asks, and tries again on Retry. Run on a thread of its own, as
// another process would: the lock is the thread's. (A removal takes the same
// lock: tests/remover and the deployment tests.)
TEST_F(InstallRunTest, ASecondRunForTheFolderWaitsForNothingAndChangesNothing) {
  Script("AppFolder=Prod\r\n");
  const std::string busy = "Another setup or removal of " + title +
                           " is under way. Wait for it to end, then run this one again.";
  struct Second : Recorder {
    int asked = 0, retries = 0;
    bool RetryWhenAnotherRun(const std::string& text) override {
      statuses.push_back("asked: " + text);
      return asked++ < retries;
    }
  };
  const struct {
    const char* kind;
    int retries;  // in the window: Retry this many times, then Cancel
  } cases[] = {{"cancelled at once", 0}, {"retried twice, then cancelled", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(DelSlash(root));
    state.Finished = false;  // a window's run again
    Second second;
    second.retries = c.retries;
    bool ran = false;
    view.onStatus = [&](const std::string& text) {
      if (ran || text.rfind("Decompressing", 0) != 0) return;
      ran = true;
      // While the first run extracts: the same product's second run.
      std::thread other([&] {
        TRunState again;
        again.Script = std::make_unique<TSetupScript>(state.ScriptPath);
        again.Title = title;
        again.CabinetPath = state.CabinetPath;
        TInstallRun run(again, second);
        run.Execute();
      });
      other.join();
    };
    Run();
    view.onStatus = nullptr;
    EXPECT_TRUE(ran);
    std::vector<std::string> asked(c.retries + 1, "asked: " + busy);
    asked.push_back(busy);
    EXPECT_EQ(second.statuses, asked);
    EXPECT_FALSE(second.finished);
    EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");  // the first run went on
  }
  // The first run's lock went with it: the next run installs.
  RemoveAll(DelSlash(root));
  state.Finished = false;
  Recorder third;
  TInstallRun run(state, third);
  run.Execute();
  EXPECT_TRUE(third.finished);
  EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");
}

// An upgrade holds what it replaces from the look for programs in use until
// it moves it: a file still to be replaced can be changed by nobody else
// meanwhile; at the end the backups and the journal are gone. (Wine's Restart
// Manager names no program, so the files are opened to tell, and stay open;
// where Restart Manager answers, each file is opened when it is moved.)
TEST_F(InstallRunTest, AnUpgradeHoldsWhatItReplacesFromTheCheckToTheEnd) {
  Script("AppFolder=Prod\r\n");
  Run();
  ASSERT_TRUE(state.Finished);
  const std::string journal = JournalFolderFor(InstallFolder(root, "Prod"));
  // Held: another opening for writing is refused for sharing, not for a name.
  const auto held = [](const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  };
  bool stillToReplace = false, looked = false, journalThere = false;
  view = Recorder();
  view.onStatus = [&](const std::string& text) {
    if (looked || text.find("data.bin") == std::string::npos) return;
    looked = true;
    // The last file stored, about to be replaced; the two before it are moved.
    stillToReplace = held(root + "Prod\\sub\\data.bin");
    journalThere = Exists(journal);
  };
  WriteFile(dir / "files\\Prod\\sub\\data.bin", "new data");
  packer::BuildCabinet(dir / "files", dir / "data.cab");
  Script("AppFolder=Prod\r\n");
  state.Finished = false;
  Run();
  ASSERT_TRUE(looked);
  EXPECT_TRUE(stillToReplace) << "the file to replace was open to others";
  EXPECT_TRUE(journalThere);
  EXPECT_TRUE(state.Finished);
  EXPECT_EQ(ReadFile(root + "Prod\\sub\\data.bin"), "new data");
  EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");
  EXPECT_FALSE(Exists(journal));
}
