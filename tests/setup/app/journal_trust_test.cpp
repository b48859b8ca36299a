// The journal trusts only what its run did: backups go into a folder the run
// made new and holds, a backup is put back only when it is the very file the
// run moved, and a take-back whose folder turns into a link meanwhile moves and
// deletes nothing outside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ITools.h"
#include "Journal.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// Every file below folder (relative name to content), folders as "folder".
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> out;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((AddSlash(folder) + "*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string name = d.cFileName;
    if (name == "." || name == "..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[name + "\\"] = "folder";
      for (const auto& [below, content] : Tree(AddSlash(folder) + name))
        out[name + "\\" + below] = content;
    } else {
      out[name] = ReadFile(AddSlash(folder) + name);
    }
  } while (FindNextFileA(h, &d));
  FindClose(h);
  return out;
}

class JournalTrustTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string journals = dir / "journals";
  std::string victim = dir / "victim";
  std::string install;  // root\Prod on the case's drive
  std::string root;
  std::string backupFolder;  // the run's, as BackupFolderMade names it

  std::function<std::string()> ownRoot = JournalRoot;
  bool mapped = false;  // Q: is dir\q, another drive than the journals'

  void SetUp() override {
    MakeFolder(journals);
    Victim();
    MakeFolder(dir / "q");
    mapped = MapDrive('Q', dir / "q");
    JournalRoot = [this] { return journals; };
    // Wine keeps no access lists: a folder counts as the administrators' unless it is a link.
    JournalFolderTrusted = [](const std::string& folder) { return !IsLink(folder); };
    BackupFolderMade = [this](const std::string& folder) { backupFolder = folder; };
    UseRoot(dir / "root");
  }
  void TearDown() override {
    JournalRoot = ownRoot;
    JournalFolderTrusted = AdministratorsOnlyFolder;
    BackupFolderMade = nullptr;
    TakeBackBetweenCheckAndUse = nullptr;
    UnmapDrive('Q');
  }
  // A folder of someone else's, with the names a step by name would reach; a
  // restore by name would add a.txt.
  void Victim() {
    RemoveAll(victim);
    RemoveAll(victim + ".moved");
    MakeFolder(victim);
    WriteFile(victim + "\\1", "victim 1");
    MakeFolder(victim + "\\made");
  }
  // A fresh install folder below folder, and no journal of it.
  void UseRoot(const std::string& folder) {
    RemoveAll(folder);
    RemoveAll(JournalFolderFor(folder + "\\Prod"));
    root = folder;
    install = root + "\\Prod";
    MakeFolder(root);
    MakeFolder(install);
    MakeFolder(install + "\\sub");
    WriteFile(install + "\\sub\\a.txt", "old a");
  }
  TJournalPlaces Places() const { return {install, root, dir / "programs", dir / "desktop"}; }
  bool JournalLeft() const { return Exists(JournalFolderFor(install)); }
};

// Whatever stands in the install folder beforehand, and a backup folder swapped
// for a link mid-run: the backups go only into the folder the run made, the
// user's file comes back on a failure, and nothing else is touched.
TEST_F(JournalTrustTest, BackupsGoOnlyIntoAFolderTheRunMade) {
  enum State { Absent, PlainFolder, Link, LeftoverOne, SwappedMidRun };
  const struct {
    const char* what;
    State state;
    bool otherVolume;
  } cases[] = {
      {"nothing there", Absent, false},
      {"nothing there, another drive", Absent, true},
      {"a plain folder made beforehand, another drive", PlainFolder, true},
      {"a link to another folder, another drive", Link, true},
      {"a leftover 1", LeftoverOne, false},
      {"a leftover 1, another drive", LeftoverOne, true},
      {"swapped for a link mid-run", SwappedMidRun, false},
      {"swapped for a link mid-run, another drive", SwappedMidRun, true},
  };
  for (const auto& c : cases) {
    for (const bool fail : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (fail ? ", the run fails" : ", the run completes"));
      if (c.otherVolume && !mapped) {
        ADD_FAILURE() << "no drive letter of the test's own";
        continue;
      }
      Victim();
      UseRoot(c.otherVolume ? std::string("Q:\\root") : dir / "root");
      const std::string planted = install + "\\~Quorvel rollback";
      if (c.state == PlainFolder) MakeFolder(planted);
      if (c.state == Link) ASSERT_TRUE(MakeFolderLink(planted, victim));
      if (c.state == LeftoverOne) {
        MakeFolder(planted);
        WriteFile(planted + "\\1", "stale");
      }
      // An empty folder: a backup renamed by name after the swap would land in it.
      const std::string elsewhere = dir / "elsewhere";
      RemoveAll(elsewhere);
      MakeFolder(elsewhere);
      if (c.state == SwappedMidRun)
        BackupFolderMade = [&](const std::string& folder) {
          backupFolder = folder;
          ASSERT_TRUE(SwapForFolderLink(folder, elsewhere));
        };
      const auto victimBefore = Tree(victim);
      const auto plantedBefore = Tree(planted);
      backupFolder.clear();
      {
        bool moved = false;
        TJournal journal(Places());
        DWORD error = 0;
        // A backup folder that moved is never renamed into: the file stays.
        moved = journal.Replace(install + "\\sub\\a.txt", error);
        EXPECT_EQ(moved, c.state != SwappedMidRun) << error;
        if (moved) WriteFile(install + "\\sub\\a.txt", "new a");
        EXPECT_NE(backupFolder, "");
        EXPECT_NE(_stricmp(backupFolder.c_str(), planted.c_str()), 0);
        EXPECT_EQ(Tree(victim), victimBefore);
        EXPECT_EQ(Tree(planted), plantedBefore);
        if (fail) {
          const TRollbackCount count = journal.Rollback();
          EXPECT_EQ(count.Restored, moved ? 1 : 0) << count.Text();
          EXPECT_EQ(count.Left, 0) << count.Text();
        } else {
          journal.Commit();
        }
      }
      EXPECT_EQ(ReadFile(install + "\\sub\\a.txt"),
                fail || c.state == SwappedMidRun ? "old a" : "new a");
      EXPECT_EQ(Tree(victim), victimBefore);
      EXPECT_EQ(Tree(planted), plantedBefore);
      EXPECT_TRUE(Tree(elsewhere).empty());
      // Wine removes no link of a tree (it would take the target): the swapped
      // folder's link stays in the journal's folder there.
      if (c.state != SwappedMidRun) EXPECT_FALSE(JournalLeft());
      BackupFolderMade = [this](const std::string& folder) { backupFolder = folder; };
    }
  }
}

// After a kill, a backup is put back only when it is the file the journal names.
TEST_F(JournalTrustTest, AKilledRunsBackupComesBackOnlyWhenItIsTheFileMoved) {
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    int restored, left;
    const char* file;  // a.txt afterwards
  } cases[] = {
      {"as the run left it", [] {}, 1, 0, "old a"},
      {"the backup swapped for another file",
       [&] {
         WriteFile(backupFolder + "\\2", "stale");
         DeleteFileA((backupFolder + "\\1").c_str());
         MoveFileA((backupFolder + "\\2").c_str(), (backupFolder + "\\1").c_str());
       },
       0, 1, "new a"},
      {"the backup gone", [&] { DeleteFileA((backupFolder + "\\1").c_str()); }, 0, 0, "new a"},
      {"the backup folder a user's",
       [&] { JournalFolderTrusted = [&](const std::string& f) { return f != backupFolder; }; },
       0, 1, "new a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseRoot(dir / "root");
    JournalFolderTrusted = [](const std::string& folder) { return !IsLink(folder); };
    {
      TJournal killed(Places());
      DWORD error = 0;
      ASSERT_TRUE(killed.Replace(install + "\\sub\\a.txt", error)) << error;
      WriteFile(install + "\\sub\\a.txt", "new a");
      // Neither committed nor taken back: the process ended here.
    }
    c.meanwhile();
    const TLeftJournal left = RollBackLeftJournal(Places());
    EXPECT_TRUE(left.Found);
    EXPECT_EQ(left.Refusal, "");
    EXPECT_EQ(left.Count.Restored, c.restored) << left.Count.Text();
    EXPECT_EQ(left.Count.Left, c.left) << left.Count.Text();
    EXPECT_EQ(ReadFile(install + "\\sub\\a.txt"), c.file);
    EXPECT_EQ(JournalLeft(), c.left > 0);
  }
}

// Between the check of a record's folder and its use, the folder turns into a
// link to another folder: nothing there is moved or deleted, and the record
// counts as left.
TEST_F(JournalTrustTest, AFolderTurnedLinkMidTakeBackLeavesTheRecord) {
  const struct {
    char kind;
    const char* folder;  // the one swapped, below the install folder
  } cases[] = {{'R', "\\sub"}, {'N', "\\sub"}, {'D', ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind));
    Victim();
    UseRoot(dir / "root");
    const auto victimBefore = Tree(victim);
    TJournal journal(Places());
    DWORD error = 0;
    if (c.kind == 'R') {
      ASSERT_TRUE(journal.Replace(install + "\\sub\\a.txt", error)) << error;
      WriteFile(install + "\\sub\\a.txt", "new a");
    } else if (c.kind == 'N') {
      journal.BeforeCreate(install + "\\sub\\1");
      WriteFile(install + "\\sub\\1", "new");
    } else {
      ASSERT_TRUE(journal.MakeDirs(install + "\\made\\"));
    }
    // The folder of the path the record names, swapped once.
    const std::string swapped = install + c.folder;
    bool done = false;
    TakeBackBetweenCheckAndUse = [&](char kind, const std::string&) {
      if (kind != c.kind || done) return;
      done = true;
      ASSERT_TRUE(SwapForFolderLink(swapped, victim));
    };
    const TRollbackCount count = journal.Rollback();
    TakeBackBetweenCheckAndUse = nullptr;
    EXPECT_TRUE(done);
    EXPECT_EQ(Tree(victim), victimBefore);
    EXPECT_EQ(count.Left, 1) << count.Text();
    EXPECT_EQ(count.Restored + count.Removed + (c.kind == 'D' ? count.Folders : 0), 0)
        << count.Text();
    EXPECT_TRUE(JournalLeft());
  }
}

}  // namespace
