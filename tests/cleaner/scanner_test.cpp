/*
 * Drives TScanner over real files in a temporary folder and compares what it reports: rows, event
 * log, totals and button states. ScanFixture joins the scanner to a ScanRecorder and a TScanState;
 * a test creates files, ticks categories and calls Run, mostly through ScanOnly. The recorder's
 * onPump callback runs inside the scan, which lets a test stop it, change a setting or throw
 * halfway. Rows, events and pump counts pile up in the recorder across runs, so a test that scans
 * twice clears what it compares. SpecifiedExtension and FindFirstForListing are globals and have
 * to be put back after use.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ITools.h"
#include "catalogue.h"
#include "cleaning_run.h"
#include "file_mask.h"
#include "folder_listing.h"
#include "name_cases.h"
#include "recorders.h"
#include "scanner.h"
#include "settings.h"
#include "support/temp_dir.h"

using namespace cleaner;
using namespace cleanertest;
using namespace testsupport;

namespace {

// Works for folders only: the read-back expects the directory bit on top of what was set, so
// hidden (0x2) must read as 0x12. A failed ASSERT here leaves this helper, not the calling test.
void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
  ASSERT_EQ(GetFileAttributesA(path.c_str()), attributes | FILE_ATTRIBUTE_DIRECTORY) << path;
}

// A scanner over a recorder, with a folder chosen and nothing from the real Recent.
struct ScanFixture : ::testing::Test {
  TempDir tmp;
  std::string root;   // as the user chose it, mixed case
  std::string lower;  // as rows show it
  ScanRecorder view;
  TScanState state;
  // Declared after view and state because its initializer uses both: members are built in this
  // order and destroyed in reverse.
  TScanner scanner{view, state};

  void SetUp() override {
    root = tmp / "Scan Root";
    MakeFolder(root);
    // The temporary path already ends in a backslash, and so does this one, so a test appends a
    // bare name to get the expected row path.
    lower = LowerAscii(tmp.path()) + "scan root\\";
    view.folder = root;
    // With an empty path the StartMenu category walks nothing; tests of that category put their
    // own function here or use a fresh scanner.
    scanner.RecentFolder = [] { return std::string(); };
    // The mask is global, so it is cleared before and after each test; otherwise one test's value
    // would add rows to another's scan.
    SpecifiedExtension.clear();
  }
  void TearDown() override { SpecifiedExtension.clear(); }

  // Keeps the order in which rows were added. Where that order depends on how the file system
  // lists a folder, the test sorts the result first.
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const Row& r : view.rows) out.push_back(r.path);
    return out;
  }
  // Compares whole events, so counting "pause:500" leaves out "pause:10".
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(view.events.begin(), view.events.end(), event));
  }
  // Unticks everything before ticking one category, but keeps rows, events and pumps from an
  // earlier run. The category is used directly as an index into seven flags, so it must be 0 to 6.
  void ScanOnly(int category) {
    view.checked = {};
    view.checked[category] = true;
    scanner.Run();
  }
};

TEST_F(ScanFixture, TildeTmpFileIsListedOncePerMatchingMask) {
  WriteFile(root + "\\~report.tmp", std::string(1500, 'x'));
  WriteFile(root + "\\notes.txt", "n");
  ScanOnly(catTemp);
  // 1500 bytes round up to 2 KB. The name fits two masks of this category, one by its tilde and
  // one by its extension, so the totals count it twice: 2 objects, 4 KB.
  const Row expected{"Temporary files", lower + "~report.tmp", "2 KB", true};
  ASSERT_EQ(view.rows, (std::vector<Row>{expected, expected}));
  EXPECT_EQ(state.FoundCount, 2);
  EXPECT_EQ(state.FoundKB, 4);
  EXPECT_EQ(state.SelectedCount, 2);
  EXPECT_EQ(state.SelectedKB, 4);
  EXPECT_EQ(view.summary,
            "Objects found [Objects: 2, Size: 4 KB / 0 MB] / [Selected : 2, Size: 4 KB / 0 MB]");
  EXPECT_EQ(view.status(), "Idle");
  // Each found file: its status text, then a 10 ms pause, then its row.
  auto at = std::find(view.events.begin(), view.events.end(), "row:" + lower + "~report.tmp");
  // Keeps the two look-backs below inside the event log.
  ASSERT_GE(at - view.events.begin(), 2);
  EXPECT_EQ(*(at - 1), "pause:10");
  EXPECT_EQ(*(at - 2), "status:Searching " + lower + "~report.tmp");
}

TEST_F(ScanFixture, NamesAndFoldersAreLowerCased) {
  MakeFolder(root + "\\Temp");
  WriteFile(root + "\\Temp\\Setup.TMP", "");
  view.folder = root + "\\";  // a trailing backslash is not doubled
  ScanOnly(catTemp);
  ASSERT_EQ(Paths(), std::vector<std::string>{lower + "temp\\setup.tmp"});
  EXPECT_EQ(view.rows[0].sizeText, "0 KB");
}

// Three folders share a name that fits a temporary-file mask and differ only in attributes. The
// hidden and the system one become rows, the plain one does not, and the .old files inside show
// that listing a folder and descending into it are separate decisions.
TEST_F(ScanFixture, PlainDirectoryMatchingAMaskIsSkippedOthersListedBothDescended) {
  MakeFolder(root + "\\a");
  MakeFolder(root + "\\a\\old.tmp");
  WriteFile(root + "\\a\\old.tmp\\x.old", "1");
  MakeFolder(root + "\\b");
  MakeFolder(root + "\\b\\old.tmp");
  WriteFile(root + "\\b\\old.tmp\\y.old", "1");
  SetAttributes(root + "\\b\\old.tmp", FILE_ATTRIBUTE_HIDDEN);
  MakeFolder(root + "\\c");
  MakeFolder(root + "\\c\\old.tmp");
  // Wine keeps no read-only bit on a folder; the system bit serves the same rule.
  SetAttributes(root + "\\c\\old.tmp", FILE_ATTRIBUTE_SYSTEM);

  view.checked = {};
  view.checked[catTemp] = true;
  view.checked[catOldFiles] = true;
  scanner.Run();

  std::vector<std::string> temp, old;
  for (const Row& r : view.rows) (r.category == "Temporary files" ? temp : old).push_back(r.path);
  // The two folders come in whatever order the file system gives, so both lists are sorted before
  // comparing.
  std::sort(temp.begin(), temp.end());
  std::sort(old.begin(), old.end());
  EXPECT_EQ(temp, (std::vector<std::string>{lower + "b\\old.tmp", lower + "c\\old.tmp"}));
  EXPECT_EQ(old,
            (std::vector<std::string>{lower + "a\\old.tmp\\x.old", lower + "b\\old.tmp\\y.old"}));
}

TEST_F(ScanFixture, MasksInOrderPerFolderThenSubFoldersPreOrder) {
  WriteFile(root + "\\z.bak", "");
  WriteFile(root + "\\a.chk", "");
  WriteFile(root + "\\m.bk1", "");
  MakeFolder(root + "\\d1");
  WriteFile(root + "\\d1\\b.chk", "");
  MakeFolder(root + "\\d1\\d2");
  WriteFile(root + "\\d1\\d2\\c.bak", "");
  WriteFile(root + "\\d1\\after.bak", "");
  ScanOnly(catOldBackup);
  // Row order follows the masks, not the names: z.bak comes before a.chk because the .bak mask
  // runs first. Likewise all masks finish in d1 before d2 is entered, so d1\after.bak and d1\b.chk
  // precede d1\d2\c.bak.
  EXPECT_EQ(Paths(), (std::vector<std::string>{lower + "z.bak", lower + "m.bk1", lower + "a.chk",
                                               lower + "d1\\after.bak", lower + "d1\\b.chk",
                                               lower + "d1\\d2\\c.bak"}));
  // The message queue is pumped once per mask per folder: 6 masks, 3 folders.
  EXPECT_EQ(view.pumps, 18);
}

TEST_F(ScanFixture, SpecifiedExtensionValues) {
  WriteFile(root + "\\Log", "");
  WriteFile(root + "\\a.log", "");
  WriteFile(root + "\\.log", "");
  WriteFile(root + "\\b.txt", "");
  MakeFolder(root + "\\sub");
  WriteFile(root + "\\sub\\c.LOG", "");
  struct Case {
    const char* value;
    std::vector<std::string> paths;
  };
  // The value is matched against the whole name, ignoring case: "log" takes only the file Log,
  // ".log" only the file .log, and a star is needed to reach a.log. "*.*" also takes Log, which
  // has no dot.
  const Case cases[] = {
      {"", {}},
      {"*.*",
       {lower + ".log", lower + "a.log", lower + "b.txt", lower + "log", lower + "sub\\c.log"}},
      {"log", {lower + "log"}},
      {".log", {lower + ".log"}},
      {"*.log", {lower + ".log", lower + "a.log", lower + "sub\\c.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The recorder keeps earlier results, so both are reset for each value; the two pumps expected
    // below are one mask over root and sub.
    view.rows.clear();
    view.pumps = 0;
    SpecifiedExtension = c.value;
    ScanOnly(catExtSpec);
    std::vector<std::string> paths = Paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(view.pumps, 2);  // the whole tree is walked even for an empty mask
    for (const Row& r : view.rows) EXPECT_EQ(r.category, "Specified Extension");
  }
}

TEST_F(ScanFixture, SeventhMaskIsReadWhenTheCategoryStarts) {
  WriteFile(root + "\\a.one", "");
  WriteFile(root + "\\b.two", "");
  SpecifiedExtension = "*.one";
  view.checked = {};
  view.checked[catTemp] = true;
  view.checked[catExtSpec] = true;
  // Changed in the settings dialog while category 0 runs.
  view.onPump = [] { SpecifiedExtension = "*.two"; };
  // The temporary category runs first and its first pump swaps the mask. A mask copied when Run
  // began would list a.one instead of b.two.
  scanner.Run();
  EXPECT_EQ(Paths(), std::vector<std::string>{lower + "b.two"});
}

TEST_F(ScanFixture, StopDuringFirstOfThreeCategories) {
  WriteFile(root + "\\~a.tmp", "");
  WriteFile(root + "\\b.old", "");
  MakeFolder(root + "\\sub");
  WriteFile(root + "\\sub\\c.tmp", "");
  view.checked = {};
  view.checked[catTemp] = true;
  view.checked[catOldBackup] = true;
  view.checked[catOldFiles] = true;
  view.onPump = [&] {
    // The recorder raises pumps before calling back, so 1 means the very first mask of the root
    // folder.
    if (view.pumps == 1) scanner.bt_stopsearchClick();
  };
  scanner.Run();

  // The root finishes its mask loop; the sub-folder and later walks are skipped.
  EXPECT_EQ(view.pumps, 11);
  // The file is still listed twice because the root's remaining masks run after the stop;
  // sub\c.tmp is absent since that folder is never entered.
  EXPECT_EQ(Paths(), (std::vector<std::string>{lower + "~a.tmp", lower + "~a.tmp"}));
  EXPECT_EQ(state.FoundCount, 2);
  EXPECT_EQ(state.SelectedCount, 2);
  // The later categories still announce themselves and pause, yet no pump appears between them,
  // and the stopped message comes after "Idle" so that it is the text left showing.
  const std::vector<std::string> tail(view.events.end() - 6, view.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "status:Begin scan for old backup files...", "pause:500",
                      "status:Begin scan for old files...", "pause:500", "status:Idle",
                      "status:Scanning Stopped! Operation was not fully completed."}));
  EXPECT_TRUE(state.StopRequested);
  EXPECT_FALSE(state.Busy);
  EXPECT_FALSE(view.buttons[ScanButton::StopSearch]);
  EXPECT_TRUE(view.buttons[ScanButton::Back]);
  EXPECT_TRUE(view.buttons[ScanButton::Clean]);  // the rows found can still be cleaned

  // The next scan clears the flag and counts only its own rows.
  view.rows.clear();
  view.onPump = nullptr;
  scanner.Run();
  EXPECT_FALSE(state.StopRequested);
  // Four rows: ~a.tmp twice, then sub\c.tmp and b.old once each.
  EXPECT_EQ(state.FoundCount, 4);
  EXPECT_EQ(view.status(), "Idle");
}

TEST_F(ScanFixture, NoCategoryCheckedMeansNoPauseNoWalk) {
  WriteFile(root + "\\a.tmp", "");
  // Leftover totals from an imagined earlier scan; Run has to reset them even when no category is
  // ticked, as the zeros in the summary show.
  state.FoundCount = 9;
  state.FoundKB = 9;
  view.checked = {};
  scanner.Run();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(Count("pause:500"), 0);
  EXPECT_EQ(view.pumps, 0);
  EXPECT_EQ(view.status(),
            "Quorvel found no items matching the search criteria. Please correct the search "
            "settings.");
  EXPECT_EQ(view.summary,
            "Objects found [Objects: 0, Size: 0 KB / 0 MB] / [Selected : 0, Size: 0 KB / 0 MB]");
  EXPECT_FALSE(view.buttons[ScanButton::Clean]);
  EXPECT_FALSE(view.buttons[ScanButton::SelectAll]);
  EXPECT_FALSE(view.buttons[ScanButton::UnselectAll]);
  EXPECT_TRUE(view.buttons[ScanButton::Back]);
  EXPECT_FALSE(view.buttons[ScanButton::StopSearch]);
}

TEST_F(ScanFixture, BusyAndButtonsDuringTheScan) {
  WriteFile(root + "\\a.old", "");
  view.onPump = [&] {
    EXPECT_TRUE(state.Busy);
    EXPECT_TRUE(view.buttons[ScanButton::StopSearch]);
    EXPECT_FALSE(view.buttons[ScanButton::Back]);
    EXPECT_FALSE(view.buttons[ScanButton::Clean]);
    EXPECT_FALSE(view.buttons[ScanButton::SelectAll]);
  };
  ScanOnly(catOldFiles);
  // One mask over one folder gives one pump, which also proves that the expectations inside the
  // callback were run.
  EXPECT_EQ(view.pumps, 1);
  EXPECT_FALSE(state.Busy);
  EXPECT_TRUE(view.buttons[ScanButton::SelectAll]);
  EXPECT_TRUE(view.buttons[ScanButton::UnselectAll]);
}

TEST_F(ScanFixture, StartMenuCategoryWalksTheRecentFolder) {
  TempDir recent;
  WriteFile(recent / "Doc.LNK", "");
  WriteFile(root + "\\other.lnk", "");
  int asked = 0;
  // Replaces the fixture's empty path with a folder of its own. The .lnk file in the chosen folder
  // must not appear, since this category walks the Recent folder instead.
  scanner.RecentFolder = [&] {
    ++asked;
    EXPECT_EQ(view.events.back(), "pause:500");  // read when the category starts
    return recent.path();
  };
  ScanOnly(catStartMenu);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].path, LowerAscii(recent.path()) + "doc.lnk");
  EXPECT_EQ(view.rows[0].category, "StartMenu junk");
}

TEST_F(ScanFixture, UnresolvableRecentFolderWalksNothingAndTheScanGoesOn) {
  WriteFile(root + "\\x.lnk", "");
  WriteFile(root + "\\x.dmp", "");
  view.checked = {};
  view.checked[catStartMenu] = true;
  view.checked[catExtraJunk] = true;
  scanner.Run();
  EXPECT_EQ(view.events[0], "status:Begin scan for StartMenu unneeded files...");
  EXPECT_EQ(view.events[1], "pause:500");
  // The next category's status follows the pause directly, so no walk took place between them.
  EXPECT_EQ(view.events[2], "status:Begin scan for extra junk files...");
  EXPECT_EQ(Paths(), std::vector<std::string>{lower + "x.dmp"});
  // All six pumps belong to the extra junk masks over the root; the StartMenu category adds none.
  EXPECT_EQ(view.pumps, 6);
}

TEST_F(ScanFixture, StartMenuCategoryWalksTheUsersRealRecentFolder) {
  const std::string recent = SpecialFolderPath("Recent");
  ASSERT_FALSE(recent.empty());
  MakeFolder(recent);
  const std::string link = AddSlash(recent) + "Quorvel Scan Test.lnk";
  WriteFile(link, "");
  // The fixture replaced RecentFolder on its own scanner, so a new one is needed to get the
  // default lookup.
  TScanner fresh(view, state);  // the Recent folder as the program asks for it
  view.checked = {};
  view.checked[catStartMenu] = true;
  fresh.Run();
  // Removed before the checks, so a failing one does not leave the link in the user's Recent
  // folder.
  DeleteFileA(link.c_str());
  const std::vector<std::string> paths = Paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), LowerAscii(link)), paths.end());
  // The user's own links may be listed too, so the rows are only required to lie below Recent, not
  // to match a fixed list.
  for (const std::string& p : paths) EXPECT_EQ(p.rfind(LowerAscii(AddSlash(recent)), 0), 0u) << p;
}

// Every name as the file system spells it, at any length: the row shows the
// folder as chosen and the names with A to Z lower-cased, and carries the file
// by its real names in the "\\?\" form, by which it is reached.
TEST_F(ScanFixture, NamesAreFoundAsTheFileSystemSpellsThemAtAnyLength) {
  const std::wstring wideRoot = WideFromAnsi(root);
  const std::vector<NameCase> cases = NameCases(wideRoot);
  // 2049 bytes are one more than 2 KB, so each file shows as 3 KB.
  for (const NameCase& c : cases) ASSERT_TRUE(MakeJunkFile(wideRoot, c.relative, 2049)) << c.what;
  ScanOnly(catTemp);
  // Holds only while every case's name fits exactly one mask of the category; a name that fits two
  // would give an extra row.
  ASSERT_EQ(view.rows.size(), cases.size());
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring shown = LowerAscii(wideRoot + L"\\" + c.relative);
    const auto at = std::find(view.shown.begin(), view.shown.end(), shown);
    ASSERT_NE(at, view.shown.end());
    const size_t i = static_cast<size_t>(at - view.shown.begin());
    EXPECT_EQ(view.files[i], L"\\\\?\\" + wideRoot + L"\\" + c.relative);
    EXPECT_TRUE(ExistsW(view.files[i]));
    EXPECT_EQ(view.rows[i].path, AnsiFromWide(shown));
    EXPECT_EQ(view.rows[i].sizeText, "3 KB");
    // The status text is in the code page, so two cases whose names turn into the same ANSI text
    // would raise this count to 2.
    EXPECT_EQ(Count("status:Searching " + AnsiFromWide(shown)), 1);
  }
  EXPECT_EQ(state.FoundKB, 3 * static_cast<int>(cases.size()));
}

// A name outside the code page is matched by what it is: its ANSI form has '?'
// for what the code page lacks, never a look-alike letter that a mask would take.
TEST_F(ScanFixture, MasksDoNotMatchLookAlikeLetters) {
  const std::wstring wideRoot = WideFromAnsi(root);
  // Full-width letters and tilde: neither ".tmp" nor "~".
  ASSERT_TRUE(MakeJunkFile(wideRoot, L"report.\uff54\uff4d\uff50", 1));
  ASSERT_TRUE(MakeJunkFile(wideRoot, L"\uff5enotes.txt", 1));
  // This extension is plain ASCII, so the file is listed although its first letter may be missing
  // from the code page: the wide path keeps the letter and the ANSI row shows '?'.
  ASSERT_TRUE(MakeJunkFile(wideRoot, L"\u0101.tmp", 1));
  ScanOnly(catTemp);
  ASSERT_EQ(view.shown, std::vector<std::wstring>{LowerAscii(wideRoot) + L"\\\u0101.tmp"});
  EXPECT_EQ(view.rows[0].path, lower + "?.tmp");
}

// The walk starts where the chosen folder is, as the system names it: a
// substituted drive's rows show the drive, their files are named where they are.
TEST_F(ScanFixture, AFolderChosenThroughADriveLetterIsWalkedWhereItIs) {
  WriteFile(root + "\\x.tmp", "x");
  if (!MapDrive('q', root)) GTEST_SKIP() << "no drive letter to map";
  view.folder = "Q:\\";
  ScanOnly(catTemp);
  // Unmapped before the first ASSERT, which would leave the test early and the drive letter in
  // place.
  UnmapDrive('q');
  ASSERT_EQ(Paths(), std::vector<std::string>{"q:\\x.tmp"});
  EXPECT_EQ(view.files[0], FolderAsNamed(WideFromAnsi(root)) + L"x.tmp");
}

// Windows before 7 rejects the basic-information, large-fetch read as an
// invalid parameter; the plain read then lists the folder.
std::vector<std::pair<FINDEX_INFO_LEVELS, DWORD>> findCalls;
HANDLE WINAPI OldWindowsFind(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                             FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
  findCalls.emplace_back(level, flags);
  // Only the standard level without flags gets through to the real function; every attempt is
  // logged first, so the test can see the order in which they were made.
  if (level != FindExInfoStandard || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirstFileExW(pattern, level, data, search, filter, flags);
}

TEST_F(ScanFixture, ThePlainDirectoryReadServesWhereTheFastOneIsRejected) {
  WriteFile(root + "\\a.tmp", "a");
  MakeFolder(root + "\\Sub");
  WriteFile(root + "\\Sub\\b.tmp", "b");
  findCalls.clear();
  FindFirstForListing = OldWindowsFind;
  ScanOnly(catTemp);
  // Restored before the checks, because an ASSERT that fails would leave the replacement active
  // for later tests.
  FindFirstForListing = FindFirstFileExW;
  EXPECT_EQ(Paths(), (std::vector<std::string>{lower + "a.tmp", lower + "sub\\b.tmp"}));
  ASSERT_GE(findCalls.size(), 2u);
  // The first folder is tried with the fast read, and the plain read follows straight after its
  // failure.
  EXPECT_EQ(findCalls[0], std::make_pair(FindExInfoBasic, DWORD{FIND_FIRST_EX_LARGE_FETCH}));
  EXPECT_EQ(findCalls[1], std::make_pair(FindExInfoStandard, DWORD{0}));
}

TEST_F(ScanFixture, FolderLinksAreNeitherListedNorFollowed) {
  TempDir outside;
  WriteFile(outside / "evil.tmp", "");
  WriteFile(root + "\\own.tmp", "");
  // Following this link would lead back into the root again and again; the other link has a name
  // that fits a mask, so it tests listing as well as following.
  ASSERT_TRUE(MakeFolderLink(root + "\\loop", root));
  ASSERT_TRUE(MakeFolderLink(root + "\\out.tmp", outside.path()));
  SpecifiedExtension = "*.*";
  view.checked = {};
  view.checked[catTemp] = true;
  view.checked[catExtSpec] = true;
  scanner.Run();
  std::vector<std::string> paths = Paths();
  std::sort(paths.begin(), paths.end());
  // One row from each category: the .tmp mask and "*.*" both take own.tmp.
  EXPECT_EQ(paths, (std::vector<std::string>{lower + "own.tmp", lower + "own.tmp"}));
  EXPECT_EQ(view.pumps, 11 + 1);  // one folder per category
  EXPECT_TRUE(Exists(outside / "evil.tmp"));
}

// Sparse files: sized from the full 64-bit byte count.
void MakeSparse(const std::string& path, uint64_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD unused = 0;
  // Where the file system does not support sparse files, the file still gets its full size; only
  // the disk space used differs.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
}

TEST_F(ScanFixture, FilesOfTwoGiBAndMore) {
  // 2^31 bytes is one more than a signed 32-bit size can hold, and 2^32 + 1 would shrink to a
  // single byte if the high half were dropped.
  MakeSparse(root + "\\two.big", 2147483648ull);
  MakeSparse(root + "\\four.big", 4294967297ull);
  SpecifiedExtension = "*.big";
  ScanOnly(catExtSpec);
  std::vector<std::string> texts;
  for (const Row& r : view.rows) texts.push_back(r.sizeText);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"2048 MB", "4096 MB"}));
  // The extra byte rounds the second file up to 4194305 KB, while its text still reads 4096 MB.
  EXPECT_EQ(state.FoundKB, 2097152 + 4194305);
}

TEST_F(ScanFixture, MissingFolderYieldsNothing) {
  view.folder = root + "\\no such folder";
  ScanOnly(catTemp);
  EXPECT_TRUE(view.rows.empty());
  // The mask loop runs for the starting folder even though it does not exist: eleven masks, eleven
  // pumps, no rows.
  EXPECT_EQ(view.pumps, 11);
}

}  // namespace

namespace {

TEST_F(ScanFixture, AnErrorInTheScanLeavesTheProgramFreeToClose) {
  WriteFile(root + "\\a.tmp", "x");
  // The exception passes through Run to the caller, so Run must clear Busy and restore the buttons
  // on its way out.
  view.onPump = [] { throw std::runtime_error("pump failed"); };
  view.checked = {};
  view.checked[0] = true;
  EXPECT_THROW(scanner.Run(), std::runtime_error);
  EXPECT_FALSE(state.Busy);
  EXPECT_TRUE(view.buttons[cleaner::ScanButton::Back]);
  EXPECT_FALSE(view.buttons[cleaner::ScanButton::StopSearch]);
}

}  // namespace
