// An install that does not complete leaves the machine as it was: the run's
// journal taken back after a failure, and after a kill by the next run into the
// same folder. Each case compares a snapshot of the files below the test's
// folder, the product's group and desktop link, and its Apps & Features entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "ITools.h"
#include "Journal.h"
#include "UninstallEntry.h"
#include "app_helpers.h"
#include "cabinet_writer.h"
#include "install_run.h"
#include "registration.h"
#include "MBCSUtil.h"
#include "package_check.h"
#include "support/name_table.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace setuptest;
using namespace testsupport;

namespace {

struct QuietView : IInstallView {
  std::function<void(const std::string&)> onStatus;
  std::vector<std::string> statuses;
  void SetStatus(const std::string& text) override {
    statuses.push_back(text);
    if (onStatus) onStatus(text);
  }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void StepProgress() override {}
  void ShowFolderDialog(TFolderReason) override {}
  void SetHourglass(bool) override {}
  void ShowFinished() override {}
  // Nothing holds the files here: never asked.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>&, bool) override {
    return TInUseAnswer::Cancel;
  }
};

// Every file below folder (relative name to content), links as "link".
void Files(const std::string& folder, const std::string& relative,
           std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + relative + "*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = d.cFileName;
    if (name == "." || name == "..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[relative + name + "\\"] = "folder";
      Files(folder, relative + name + "\\", out);
    } else {
      out[relative + name] = ReadFile(folder + relative + name);
    }
  } while (FindNextFileA(h, &d));
  FindClose(h);
}


class RollbackTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string title = UniqueName("rb");
  std::string root = dir / "root\\";
  TRunState state;
  QuietView view;
  int scripts_ = 0;

  void SetUp() override {
    // Wine keeps no access lists: here a journal folder counts as the
    // administrators' when the setup made it (it holds a journal), and so does
    // a backup folder the journal names.
    JournalFolderTrusted = [](const std::string& folder) {
      const size_t cut = folder.find_last_of('\\');
      return Exists(AddSlash(folder) + "journal.txt") ||
             Exists(folder.substr(0, cut + 1) + "journal.txt") ||
             folder.compare(cut + 1, 18, "~Quorvel rollback ") == 0;
    };    Clear();
  }
  void TearDown() override {
    JournalFolderTrusted = AdministratorsOnlyFolder;
    Clear();
  }
  // No trace of the product: its folders, group, desktop link and entry.
  void Clear() {
    RemoveAll(DelSlash(root));
    RemoveAll(JournalFolderFor(root + "Prod"));
    RemoveAll(KeptJournalFolderFor(root + "Prod"));
    RemoveAll(ProgramsFolder() + title);
    DeleteFileA((DesktopFolderPath() + title + ".lnk").c_str());
    RemoveEntry(title);
  }
  // The places a run into root\Prod may change.
  TJournalPlaces Places() const {
    return {root + "Prod", root, ProgramsFolder(), DesktopFolderPath()};
  }

  // A product of n files below files<version>\Prod, each naming its version.
  std::string Cabinet(const std::string& version, int n) {
    const std::string files = dir / ("files" + version);
    MakeFolder(files);
    MakeFolder(files + "\\Prod");
    MakeFolder(files + "\\Prod\\sub");
    for (int i = 0; i < n; ++i)
      WriteFile(files + (i % 3 ? "\\Prod\\f" : "\\Prod\\sub\\f") + std::to_string(100 + i) +
                    ".txt",
                version + " " + std::to_string(i) + std::string(4000 + 97 * i, 'x'));
    WriteFile(files + "\\Prod\\remover.exe", "MZ remover " + version);
    const std::string cab = dir / ("v" + version + ".cab");
    packer::BuildCabinet(files, cab);
    return cab;
  }
  void Script(const std::string& cabinet) {
    state.ScriptPath = dir / ("setup" + std::to_string(++scripts_) + ".inf");
    WriteFile(state.ScriptPath,
              "[Setup]\r\nTitle=" + title + "\r\nRoot=" + root +
                  "\r\nAppFolder=Prod\r\n[Groups]\r\nSCount=1\r\nShortcut.0=" + title +
                  ",,Prod\\f101.txt,,,,0,1,0,\r\nDesktopIcon=" + title +
                  ",,Prod\\f101.txt,,,,0,1,0,\r\n");
    state.Script = std::make_unique<TSetupScript>(state.ScriptPath);
    state.Title = state.Script->Title();
    state.CabinetPath = cabinet;
    state.Finished = false;
  }
  void Install(const std::string& cabinet) {
    Script(cabinet);
    TInstallRun run(state, view);
    run.Execute();
  }
  // Installs with a log of its own at logPath, the window's statuses recorded afresh.
  void InstallLogged(const std::string& cabinet, const std::string& logPath) {
    DeleteFileA(logPath.c_str());
    TRunLog log;
    ASSERT_TRUE(log.Open(logPath));
    state.Log = &log;
    view.statuses.clear();
    EXPECT_NO_THROW(Install(cabinet));
    state.Log = nullptr;
  }
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> s;
    Files(root, "", s);
    Files(ProgramsFolder() + title + "\\", "group\\", s);
    const std::string desk = DesktopFolderPath() + title + ".lnk";
    if (Exists(desk)) s["desktop"] = ReadFile(desk);
    for (const std::string& key : UninstallKeyNames(title, true, root + "Prod"))
      s["entry " + key] = KeyBytes(key);
    return s;
  }
  bool JournalLeft() { return Exists(JournalFolderFor(root + "Prod")); }
};

// A cabinet cut short part-way through its data: the decompressor fails after
// it has written the first files.
std::string Truncated(const std::string& cab, const std::string& to) {
  const std::string bytes = ReadFile(cab);
  WriteFile(to, bytes.substr(0, bytes.size() * 3 / 5));
  return to;
}

// The cabinet with its last stored name made one that leaves Root.
std::string WithUnsafeLastName(const std::string& cab, const std::string& to) {
  std::string bytes = ReadFile(cab);
  const std::string last = "Prod\\sub\\f127.txt";
  const size_t at = bytes.rfind(last);
  EXPECT_NE(at, std::string::npos);
  bytes.replace(at, last.size(), "..\\f127_xxxxx.txt");
  WriteFile(to, bytes);
  return to;
}

}  // namespace

TEST_F(RollbackTest, AFailedRunLeavesTheMachineAsItWas) {
  const std::string v1 = Cabinet("1", 30), v2 = Cabinet("2", 30);
  struct Case {
    const char* what;
    bool upgrade;
    std::function<std::string()> cabinet;
    std::function<HANDLE()> hold;  // a file held open through the run
  };
  const Case cases[] = {
      {"a damaged cabinet, fresh", false, [&] { return Truncated(v2, dir / "cut.cab"); }, nullptr},
      {"a damaged cabinet, upgrade", true, [&] { return Truncated(v2, dir / "cut.cab"); }, nullptr},
      {"a file in use, upgrade", true, [&] { return v2; },
       [&] {
         return CreateFileA((root + "Prod\\f120.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
       }},
      {"an unsafe name last, upgrade", true,
       [&] { return WithUnsafeLastName(v2, dir / "unsafe.cab"); }, nullptr},
      {"an unsafe name last, fresh", false,
       [&] { return WithUnsafeLastName(v2, dir / "unsafe.cab"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    if (c.upgrade) {
      ASSERT_NO_THROW(Install(v1));
      ASSERT_EQ(ReadFile(root + "Prod\\f101.txt").substr(0, 5), "1 1xx");
    }
    const auto before = Snapshot();
    const HANDLE held = c.hold ? c.hold() : INVALID_HANDLE_VALUE;
    EXPECT_ANY_THROW(Install(c.cabinet()));
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(Snapshot(), before);
    if (!c.upgrade) {
      EXPECT_FALSE(Exists(DelSlash(root)));
    }
    EXPECT_FALSE(JournalLeft());
    EXPECT_FALSE(Exists(dir / "f127_xxxxx.txt"));
  }
}

// The child side of the kill sweep: installs and ends its own process, as a
// kill would, at the status line QUORVEL_KILL_AT names.
TEST_F(RollbackTest, DISABLED_ChildKilledPartWay) {
  const char* at = std::getenv("QUORVEL_KILL_AT");
  const char* cabinet = std::getenv("QUORVEL_KILL_CABINET");
  const char* folder = std::getenv("QUORVEL_KILL_ROOT");
  const char* name = std::getenv("QUORVEL_KILL_TITLE");
  ASSERT_TRUE(at && cabinet && folder && name);
  root = folder;
  title = name;
  if (std::string(at) == "entry")  // right after the entry is written
    UninstallEntryWriter = [](const std::string& key, const TUninstallEntry& entry, bool create,
                              std::string& failure) {
      const TEntryWrite written = RegisterUninstallEntry(key, entry, create, failure);
      if (written == TEntryWrite::Written) TerminateProcess(GetCurrentProcess(), 9);
      return written;
    };
  view.onStatus = [&](const std::string& text) {
    if (text.find(at) != std::string::npos) TerminateProcess(GetCurrentProcess(), 9);
  };
  Install(cabinet);
}

// Link files hold their target's times, which a new install sets anew: a
// snapshot of what a run leaves, with each link standing for its name only.
std::map<std::string, std::string> LinksByName(std::map<std::string, std::string> s) {
  for (auto& [name, content] : s)
    if (name == "desktop" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".lnk") == 0))
      content = "link";
  return s;
}

TEST_F(RollbackTest, AKilledRunIsTakenBackByTheNextOne) {
  const std::string v1 = Cabinet("1", 30), v2 = Cabinet("2", 30);
  // What v1's package leaves on a clean machine: the next setup, taking back
  // the killed run first, must leave the same.
  ASSERT_NO_THROW(Install(v1));
  const auto v1Installed = LinksByName(Snapshot());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // Points spread over the run: early and late in the extraction, after it,
  // between links, and right after the entry is written. Each kill is followed
  // by the next setup (v1's package) or by the take-back the removal program
  // starts with, in turn.
  int kill = 0;
  for (const char* point : {"f103.txt", "f125.txt", "Done.", "Creating Shell Link", "entry"}) {
    for (const bool upgrade : {false, true}) {
      const bool bySetup = kill++ % 3 != 1;
      SCOPED_TRACE(std::string(point) + (upgrade ? ", upgrade" : ", fresh") +
                   (bySetup ? ", then setup" : ", then the removal's take-back"));
      Clear();
      if (upgrade) {
        ASSERT_NO_THROW(Install(v1));
      }
      const auto before = Snapshot();
      SetEnvironmentVariableA("QUORVEL_KILL_AT", point);
      SetEnvironmentVariableA("QUORVEL_KILL_CABINET", v2.c_str());
      SetEnvironmentVariableA("QUORVEL_KILL_ROOT", root.c_str());
      SetEnvironmentVariableA("QUORVEL_KILL_TITLE", title.c_str());
      std::string command = std::string("\"") + self +
                            "\" --gtest_also_run_disabled_tests "
                            "--gtest_filter=RollbackTest.DISABLED_ChildKilledPartWay";
      STARTUPINFOA si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE,
                                 DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
      WaitForSingleObject(pi.hProcess, 120000);
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
      ASSERT_EQ(code, 9u) << "the child was not killed where asked";
      ASSERT_TRUE(JournalLeft()) << JournalFolderFor(root + "Prod");
      EXPECT_NE(Snapshot(), before);

      if (bySetup) {
        // Any package into the folder takes the killed run back first, says
        // so in its window and its log, and then installs as usual.
        const std::string logPath = dir / "setup.log";
        InstallLogged(v1, logPath);
        const std::string taking = "Taking back an install into \"" + root + "Prod\" that did not end...";
        EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), taking),
                  view.statuses.end());
        const auto lines = LogLines(logPath);
        const auto took = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
          return l.rfind("Took back an install that did not end: ", 0) == 0;
        });
        ASSERT_NE(took, lines.end());
        EXPECT_NE(took->find(", 0 left"), std::string::npos) << *took;
        EXPECT_EQ(LinksByName(Snapshot()), v1Installed);
      } else {
        const TLeftJournal left = RollBackLeftJournal(Places());
        EXPECT_TRUE(left.Found);
        EXPECT_EQ(left.Refusal, "");
        EXPECT_EQ(left.Count.Left, 0) << left.Count.Text();
        EXPECT_EQ(Snapshot(), before);
      }
      EXPECT_FALSE(JournalLeft());
    }
  }
}

// An upgrade over names of every spelling and length, taken back: each file it
// replaced comes back byte for byte under its name, the file it made new goes,
// and the journal goes with them.
TEST_F(RollbackTest, AnUpgradeOverNamesOfEverySpellingAndLengthIsTakenBack) {
  const std::wstring wroot = WideFromAnsi(root);
  const std::vector<NameRow> rows = NameRows(wroot.size() + 5);
  for (const NameRow& row : rows) ASSERT_TRUE(WriteWide(wroot + row.relative, "old " + row.content));
  const std::wstring made = wroot + L"Prod\\docs\\\u65b0\u3057\u3044.txt";
  {
    TJournal journal(Places());
    for (const NameRow& row : rows) {
      DWORD error = 0;
      ASSERT_TRUE(journal.Replace(wroot + row.relative, error)) << row.what << ": " << error;
      ASSERT_TRUE(WriteWide(wroot + row.relative, "new")) << row.what;
    }
    journal.BeforeCreate(made);
    ASSERT_TRUE(WriteWide(made, "new"));
    const TRollbackCount count = journal.Rollback();
    EXPECT_EQ(count.Left, 0) << count.Text();
    EXPECT_EQ(count.Restored, static_cast<int>(rows.size())) << count.Text();
    EXPECT_EQ(count.Removed, 1) << count.Text();
  }
  for (const NameRow& row : rows) {
    std::string bytes;
    EXPECT_TRUE(ReadWide(wroot + row.relative, bytes)) << row.what;
    EXPECT_TRUE(bytes == "old " + row.content) << row.what;
  }
  EXPECT_EQ(ListedAttributes(made), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(JournalLeft());
}

// A journal another user could have written is never acted on, and a record
// naming a file outside the install's places is refused even in a trusted one.
TEST_F(RollbackTest, APlantedJournalIsNeverActedOn) {
  const std::string outside = dir / "outside.txt";
  WriteFile(outside, "keep");
  MakeFolder(DelSlash(root));
  MakeFolder(root + "Prod");
  WriteFile(root + "Prod\\inside.txt", "inside");
  const std::string folder = JournalFolderFor(root + "Prod");
  MakeDirs(AddSlash(folder));
  WriteFile(AddSlash(folder) + "journal.txt",
            "Quorvel install journal 2\t" + root + "Prod\t" + root + "\r\nN\t" + outside +
                "\r\nN\tC:\\windows\\win.ini\r\nN\t" + root + "Prod\\inside.txt\r\n");
  const TJournalPlaces places = Places();

  JournalFolderTrusted = [](const std::string&) { return false; };  // a user's folder
  TLeftJournal left = RollBackLeftJournal(places);
  EXPECT_TRUE(left.Found);
  EXPECT_NE(left.Refusal.find("is not the administrators' alone"), std::string::npos)
      << left.Refusal;
  EXPECT_EQ(ReadFile(root + "Prod\\inside.txt"), "inside");
  EXPECT_TRUE(Exists(folder));

  JournalFolderTrusted = [](const std::string&) { return true; };
  left = RollBackLeftJournal(places);
  EXPECT_EQ(left.Refusal, "");
  EXPECT_EQ(left.Count.Left, 2) << left.Count.Text();
  EXPECT_EQ(left.Count.Removed, 1) << left.Count.Text();
  EXPECT_EQ(ReadFile(outside), "keep");
  EXPECT_TRUE(Exists("C:\\windows\\win.ini"));
  EXPECT_FALSE(Exists(root + "Prod\\inside.txt"));
  RemoveAll(folder);
}

// One install folder, one journal: whether the folder exists yet or not.
TEST(JournalFolder, TheSameForAFolderBeforeAndAfterItIsMade) {
  TempDir d;
  const std::string before = JournalFolderFor(d / "root\\Prod");
  MakeFolder(d / "root");
  EXPECT_EQ(JournalFolderFor(d / "root\\Prod\\"), before);
  MakeFolder(d / "root\\Prod");
  EXPECT_EQ(JournalFolderFor(d / "root\\Prod"), before);
  EXPECT_NE(JournalFolderFor(d / "root\\Other"), before);
}

// Journals that cannot be taken back (Wine's, with no access lists) over
// several runs: the first is kept, once, under the folder's one kept name; each
// run says what it did in its window and log, and installs.
TEST_F(RollbackTest, LeftoverJournalsDoNotPileUp) {
  const std::string v1 = Cabinet("1", 6);
  JournalFolderTrusted = [](const std::string&) { return false; };
  const std::string kept = KeptJournalFolderFor(root + "Prod");
  const std::string logPath = dir / "setup.log";
  std::string firstKept;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    {
      // A run killed part-way: its journal stays.
      MakeFolder(DelSlash(root));
      TJournal killed(Places());
      killed.BeforeCreate(root + "Prod\\killed" + std::to_string(run) + ".txt");
    }
    InstallLogged(v1, logPath);
    const std::string said =
        run == 0 ? "its journal is kept in \"" + kept + "\" for the administrator"
                 : "the journal kept from an earlier one stays in \"" + kept +
                       "\", and this one is deleted";
    const auto has = [&](const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(said) != std::string::npos;
      });
    };
    EXPECT_TRUE(has(view.statuses));
    EXPECT_TRUE(has(LogLines(logPath)));
    EXPECT_TRUE(Exists(root + "Prod\\f101.txt"));  // installed
    // One kept journal, the first one, and no other beside the run's (gone).
    EXPECT_FALSE(JournalLeft());
    ASSERT_TRUE(Exists(kept + "\\journal.txt"));
    if (run == 0) firstKept = ReadFile(kept + "\\journal.txt");
    EXPECT_EQ(ReadFile(kept + "\\journal.txt"), firstKept);
    WIN32_FIND_DATAA d;
    const std::string name = JournalFolderFor(root + "Prod");
    HANDLE h = FindFirstFileA((name + "*").c_str(), &d);
    int journals = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do ++journals;
      while (FindNextFileA(h, &d));
      FindClose(h);
    }
    EXPECT_EQ(journals, 1);
  }
  RemoveAll(kept);
}

// A run that still holds its journal: another run into the folder ends with a
// clear error and touches neither the journal nor anything else.
TEST_F(RollbackTest, ALiveJournalIsNeverTakenOver) {
  const std::string v1 = Cabinet("1", 6);
  MakeFolder(DelSlash(root));
  TJournal live(Places());
  live.BeforeCreate(root + "Prod\\live.txt");
  const std::string journal = AddSlash(JournalFolderFor(root + "Prod")) + "journal.txt";
  const std::string before = ReadFile(journal);
  try {
    Install(v1);
    ADD_FAILURE() << "the second run installed";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Another install into \"" + root + "Prod\" is running"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadFile(journal), before);
  EXPECT_FALSE(Exists(root + "Prod"));
  EXPECT_FALSE(Exists(KeptJournalFolderFor(root + "Prod")));
  live.Commit();
  EXPECT_FALSE(JournalLeft());
}

// Names of every spelling and length, packed from a product folder deep down
// (a source path of 400 characters), stored as they are (UTF-8 and its flag
// where the ANSI code page cannot spell them) and installed below a Root of 30
// characters (paths past 260), byte for byte. The status line shows what the
// ANSI code page can spell of a name, the log has it in UTF-8; the run leaves no
// journal. (The run is the silent one's: a view that shows nothing.)
TEST_F(RollbackTest, NamesOfEverySpellingAndLengthInstallBelowA30CharacterRoot) {
  MakeFolder(dir / "q");
  ASSERT_TRUE(MapDrive('Q', dir / "q"));
  struct Unmap {
    ~Unmap() { UnmapDrive('Q'); }
  } unmap;
  const std::wstring product = PaddedFolder(WideFromAnsi(dir / "src"), 160);
  const std::vector<NameRow> rows = NameRows(product.size());
  for (const NameRow& row : rows) {
    const std::wstring source = product + L"\\" + row.relative;
    if (std::string(row.what) == "a path of 400 characters") ASSERT_EQ(source.size(), 400u);
    ASSERT_TRUE(WriteWide(source, row.content)) << row.what;
  }
  WriteWide(product + L"\\Prod\\remover.exe", "MZ remover");
  const std::string cab = dir / "names.cab";
  packer::BuildCabinet(AnsiFromWide(LongPathForm(product)), cab);

  // Checked as "packer check" reads a cabinet: every name as it is, flagged
  // UTF-8 exactly when the code page cannot spell it, and a safe name.
  std::vector<packer::CabinetEntry> entries;
  std::string reason;
  const std::string bytes = ReadFile(cab);
  ASSERT_TRUE(packer::ReadCabinetDirectory(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                           entries, reason))
      << reason;
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.what);
    const auto e = std::find_if(entries.begin(), entries.end(),
                                [&](const packer::CabinetEntry& c) { return c.Wide == row.relative; });
    ASSERT_NE(e, entries.end());
    EXPECT_EQ((e->Attribs & _A_NAME_IS_UTF) != 0, !AnsiSpells(row.relative));
    EXPECT_TRUE(IsPlainSubPath(e->Wide));
  }

  root = "Q:\\Names Root Of 30 Character\\";
  ASSERT_EQ(root.size(), 30u);
  const std::string logPath = dir / "setup.log";
  InstallLogged(cab, logPath);
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::string installed;
    ASSERT_TRUE(ReadWide(WideFromAnsi(root) + row.relative, installed));
    EXPECT_TRUE(installed == row.content);
  }
  const auto lines = LogLines(logPath);
  for (const NameRow& row : rows) {
    const std::wstring leaf = row.relative.substr(row.relative.find_last_of(L'\\') + 1);
    const std::string logged = "Decompressing: \"" + Utf8FromWide(leaf) + "\"";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(logged, 0) == 0;
    })) << row.what;
    const std::string shown = "Decompressing: \"" + AnsiFromWide(leaf) + "\"";
    EXPECT_TRUE(std::any_of(view.statuses.begin(), view.statuses.end(), [&](const std::string& l) {
      return l.rfind(shown, 0) == 0;
    })) << row.what;
  }
  EXPECT_FALSE(JournalLeft());
}

// A journal kept because its take-back left something ends with its last
// record: the room its file grew ahead of the records is cut off at the end.
TEST_F(RollbackTest, AKeptJournalEndsWithItsLastRecord) {
  MakeFolder(DelSlash(root));
  MakeFolder(root + "Prod");
  const std::string made = root + "Prod\\held.txt";
  HANDLE holder = INVALID_HANDLE_VALUE;
  {
    TJournal journal(Places());
    for (int i = 0; i < 2000; ++i) journal.BeforeCreate(root + "Prod\\never" + std::to_string(i));
    journal.BeforeCreate(made);
    WriteFile(made, "new");
    // Held by another program, as a running one holds its file: it stays.
    holder = CreateFileA(made.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(journal.Rollback().Left, 1);
  }
  CloseHandle(holder);
  ASSERT_TRUE(JournalLeft());
  const std::string text = ReadFile(JournalFolderFor(root + "Prod") + "\\journal.txt");
  EXPECT_GT(text.size(), 2000u * 10);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - made.size() - 2), made + "\r\n");
  const TLeftJournal left = SettleLeftJournal(Places());
  EXPECT_TRUE(left.Refusal.empty()) << left.Refusal;
  EXPECT_EQ(left.Count.Removed, 1) << left.Text();
  EXPECT_FALSE(Exists(made));
}

// The extraction's listing is a hint: a file listed in its folder and gone
// before its turn is made new and recorded so, and the take-back removes it.
TEST_F(RollbackTest, AListedFileGoneSinceIsMadeNew) {
  MakeFolder(DelSlash(root));
  MakeFolder(root + "Prod");
  const std::wstring gone = WideFromAnsi(root + "Prod\\gone.txt");
  TJournal journal(Places());
  TJournaledFileHandler handler;
  handler.Journal = &journal;
  handler.Folders.insert(WideFromAnsi(root + "Prod"));
  handler.Existing.insert(UpperAscii(gone));
  int error = 0;
  const INT_PTR file = handler.Open(gone, _O_BINARY | _O_CREAT, 0, error, 0);
  ASSERT_NE(file, -1) << error;
  handler.Close(file, error);
  EXPECT_TRUE(Exists(AnsiFromWide(gone)));
  const TRollbackCount count = journal.Rollback();
  EXPECT_EQ(count.Removed, 1) << count.Text();
  EXPECT_EQ(count.Left, 0) << count.Text();
  EXPECT_FALSE(Exists(AnsiFromWide(gone)));
}
