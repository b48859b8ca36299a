#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ITools.h"
#include "cleaning_run.h"
#include "file_mask.h"
#include "folder_listing.h"
#include "name_cases.h"
#include "recorders.h"
#include "settings.h"
#include "support/temp_dir.h"

using namespace cleaner;
using namespace cleanertest;
using namespace testsupport;

namespace {

std::wstring Upper(std::wstring s) {
  CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// Members are built in the order they are declared, and run is constructed from view and scan, so
// it has to stay below them.
struct CleanFixture : ::testing::Test {
  TempDir tmp;
  CleanRecorder view;
  TScanState scan;
  TCleaningRun run{view, scan};

  // One test switches this global off; putting it back keeps the setting from leaking into the
  // tests that follow.
  void TearDown() override { Confirmations = true; }

  // A checked file shown as 1 MB, an unchecked file, a missing file, a directory row.
  void FourRows() {
    // The file holds 3000 bytes but its row claims 1 MB, so the freed total reveals which of the
    // two was counted: 3 KB or 1024 KB.
    WriteFile(tmp / "gone.tmp", std::string(3000, 'g'));
    WriteFile(tmp / "kept.tmp", "k");
    MakeFolder(tmp / "dir.tmp");
    view.rows = {{"Temporary files", tmp / "gone.tmp", "1 MB", true},
                 {"Temporary files", tmp / "kept.tmp", "1 KB", false},
                 {"Temporary files", tmp / "missing.tmp", "4 KB", true},
                 {"Temporary files", tmp / "dir.tmp", "0 KB", true}};
    scan.SelectedCount = 7;  // the report shows this, not a fresh count
  }

  // Builds every report line except the leading date line. With nothing skipped that makes 14
  // lines, and each skipped name adds two, the name and a blank one.
  std::vector<std::string> ExpectedReport(int found, int selected, int removed, int errors,
                                          const std::string& freed,
                                          const std::vector<std::string>& skipped) {
    std::vector<std::string> lines = {"Quorvel Version 1.2.0.14",
                                      "",
                                      "Status",
                                      "======",
                                      "",
                                      "Total files found: " + std::to_string(found),
                                      "Total selected files: " + std::to_string(selected),
                                      "Files removed from hard disc: " + std::to_string(removed),
                                      "Errors / Skipped files: " + std::to_string(errors),
                                      freed,
                                      "",
                                      "Files Skipped",
                                      "=============",
                                      ""};
    for (const std::string& s : skipped) {
      lines.push_back(s);
      lines.push_back("");
    }
    return lines;
  }

  // The report without its date line, which must still start as it should.
  std::vector<std::string> ReportAfterDate(size_t from = 0) {
    // The date differs from run to run, so just its fixed start and a comma are checked. from is
    // the index of the date line, and at() throws if the report is too short to have one.
    EXPECT_EQ(view.report.at(from).rfind("Report generated ", 0), 0u) << view.report.at(from);
    EXPECT_NE(view.report.at(from).find(", "), std::string::npos);
    return std::vector<std::string>(view.report.begin() + from + 1, view.report.end());
  }
};

TEST_F(CleanFixture, DeletesCheckedRowsAndReportsFailuresWithBoxes) {
  FourRows();
  run.Run();

  EXPECT_FALSE(Exists(tmp / "gone.tmp"));
  EXPECT_TRUE(Exists(tmp / "kept.tmp"));
  EXPECT_TRUE(IsFolder(tmp / "dir.tmp"));
  // The missing file and the directory are the two errors; the unchecked row counts neither as
  // removed nor as an error.
  EXPECT_EQ(run.Removed, 1);
  EXPECT_EQ(run.Errors, 2);
  EXPECT_EQ(run.FreedKB, 1024);  // the size text counts, not the file's 3000 bytes

  EXPECT_EQ(view.boxes, (std::vector<std::pair<std::string, std::string>>{
                            {"Error", "Could not erase file \"" + tmp / "missing.tmp" + "\"."},
                            {"Error", "Could not erase file \"" + tmp / "dir.tmp" + "\"."}}));
  EXPECT_EQ(ReportAfterDate(), ExpectedReport(4, 7, 1, 2, "Freed hard disc space: 1024 KB",
                                              {tmp / "missing.tmp", tmp / "dir.tmp"}));
  // The gauge is sized by the three checked rows, not by all four, and it advances on failed rows
  // too, so it reaches its end even when deletions fail.
  EXPECT_EQ(view.gaugeMax, 3);
  EXPECT_EQ(view.progressSteps, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(view.rows.size(), 4u);  // rows are only read
  EXPECT_EQ(scan.SelectedCount, 7);
}

// A file that two categories found has two rows. Deleted at the first, it is no
// failure at the second: no box, not skipped, its space and itself counted once.
// A file that fails at both rows is an error at both; a row left unchecked after a
// twice-listed file changes nothing.
TEST_F(CleanFixture, AFileListedTwiceIsCleanedOnceWithATrueReport) {
  WriteFile(tmp / "twice.bak", std::string(5000, 't'));
  MakeFolder(tmp / "dir.old");
  view.rows = {{"Old backup files", tmp / "twice.bak", "5 KB", true},
               {"Old files", tmp / "dir.old", "0 KB", true},
               {"Extra junk", tmp / "twice.bak", "5 KB", true},
               {"Old files", tmp / "dir.old", "0 KB", true}};
  // The second row names the file in other letter case, as a second category's
  // walk of the same folder would not, but a name may.
  view.files[2] = Upper(view.RowFile(0));
  scan.SelectedCount = 4;
  run.Run();

  EXPECT_FALSE(Exists(tmp / "twice.bak"));
  EXPECT_EQ(run.Removed, 1);
  EXPECT_EQ(run.Errors, 2);
  EXPECT_EQ(run.FreedKB, 5);
  EXPECT_EQ(view.boxes, (std::vector<std::pair<std::string, std::string>>{
                            {"Error", "Could not erase file \"" + tmp / "dir.old" + "\"."},
                            {"Error", "Could not erase file \"" + tmp / "dir.old" + "\"."}}));
  EXPECT_EQ(ReportAfterDate(), ExpectedReport(4, 4, 1, 2, "Freed hard disc space: 5 KB",
                                              {tmp / "dir.old", tmp / "dir.old"}));
}

// Each row's file is deleted by its own path, whatever its names and length;
// the texts name it as the row shows it.
TEST_F(CleanFixture, NamesOfEveryKindAreDeletedByTheirFile) {
  const std::wstring root = WideFromAnsi(tmp.path()) + L"names";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  const std::vector<NameCase> cases = NameCases(root);
  for (const NameCase& c : cases) {
    ASSERT_TRUE(MakeJunkFile(root, c.relative, 10)) << c.what;
    // Taken before the push, so this is the index the new row will have; shown and files are keyed
    // by that same index.
    const size_t row = view.rows.size();
    view.shown[row] = LowerAscii(root + L"\\" + c.relative);
    // The path to delete keeps the real spelling and the full set of characters. The row text is
    // lower-cased and squeezed into the code page, so it may no longer lead to the file.
    view.files[row] = FolderAsNamed(root + L"\\") + c.relative;
    view.rows.push_back({"Temporary files", AnsiFromWide(view.shown[row]), "1 KB", true});
  }
  run.Run();
  EXPECT_EQ(run.Removed, static_cast<int>(cases.size()));
  EXPECT_EQ(run.Errors, 0);
  EXPECT_TRUE(view.boxes.empty());
  for (size_t row = 0; row < cases.size(); ++row) {
    SCOPED_TRACE(cases[row].what);
    EXPECT_FALSE(ExistsW(root + L"\\" + cases[row].relative));
    const std::string status = "status:Erasing " + AnsiFromWide(view.shown[row]);
    EXPECT_NE(std::find(view.events.begin(), view.events.end(), status), view.events.end());
  }
}

// The box and the report (ANSI, as the report file is) name a file outside the
// code page with '?' for each character the code page lacks.
TEST_F(CleanFixture, AFailedNameOutsideTheCodePageReadsWithQuestionMarks) {
  const std::wstring root = LowerAscii(WideFromAnsi(tmp.path()));
  view.shown[0] = root + L"sub\u4e2d\\junk\u0101\u4e2d.tmp";
  view.files[0] = FolderAsNamed(root) + L"sub\u4e2d\\junk\u0101\u4e2d.tmp";  // not there
  // The row's own path cell is empty, so the name in the box and the report has to come from the
  // shown text set above.
  view.rows = {{"Temporary files", "", "1 KB", true}};
  run.Run();
  const std::string text = LowerAscii(tmp.path()) + "sub?\\junk??.tmp";
  EXPECT_EQ(view.boxes, (std::vector<std::pair<std::string, std::string>>{
                            {"Error", "Could not erase file \"" + text + "\"."}}));
  EXPECT_EQ(ReportAfterDate(), ExpectedReport(1, 0, 0, 1, "Freed hard disc space: 0 KB", {text}));
}

// What stays, as with the platform's plain delete, and what is never reached:
// a file whose folder was swapped for a link since the scan.
TEST_F(CleanFixture, ReadOnlyFilesStayAndNothingIsDeletedThroughALink) {
  TempDir outside;
  WriteFile(outside / "victim.tmp", "v");
  MakeFolder(tmp / "sub");
  WriteFile(tmp / "sub\\victim.tmp", "v");
  WriteFile(tmp / "locked.tmp", "r");
  ASSERT_TRUE(SetFileAttributesA((tmp / "locked.tmp").c_str(), FILE_ATTRIBUTE_READONLY));
  view.rows = {{"Temporary files", tmp / "sub\\victim.tmp", "1 KB", true},
               {"Temporary files", tmp / "locked.tmp", "1 KB", true}};
  view.files[0] = view.RowFile(0);  // named before the swap, as the scan named it
  // The real folder ends up as "sub.moved" and a link to the outside folder takes its place. Where
  // no link can be made there is nothing to check, so the test is skipped.
  if (!SwapForFolderLink(tmp / "sub", outside.path())) GTEST_SKIP() << "no folder link";
  run.Run();
  EXPECT_EQ(run.Removed, 0);
  EXPECT_EQ(run.Errors, 2);
  EXPECT_TRUE(Exists(outside / "victim.tmp"));
  EXPECT_TRUE(Exists(tmp / "sub.moved\\victim.tmp"));
  EXPECT_TRUE(Exists(tmp / "locked.tmp"));
  // A plain delete fails on a read-only file, so the attribute is taken off before the temporary
  // folder goes away.
  SetFileAttributesA((tmp / "locked.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CleanFixture, ConfirmationsOffShowsNoBoxButCountsTheSame) {
  FourRows();
  Confirmations = false;
  run.Run();
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(ReportAfterDate(), ExpectedReport(4, 7, 1, 2, "Freed hard disc space: 1024 KB",
                                              {tmp / "missing.tmp", tmp / "dir.tmp"}));
}

TEST_F(CleanFixture, StepsInOrder) {
  WriteFile(tmp / "a.tmp", "a");
  // b.tmp is not created: its row is unchecked, so the run should name it in the status and leave
  // the disk alone.
  view.rows = {{"Temporary files", tmp / "a.tmp", "1 KB", true},
               {"Temporary files", tmp / "b.tmp", "1 KB", false}};
  run.Run();
  // Step 1 spans the rows and is ticked after the last of them; step 2 is ticked after "Done".
  // Erased and skipped rows both get a status text and a pause.
  EXPECT_EQ(view.events,
            (std::vector<std::string>{
                "check:0", "bold:0", "pump", "regular:0", "bold:1",
                "status:Erasing " + tmp / "a.tmp", "pause:10", "status:Skipping " + tmp / "b.tmp",
                "pause:10", "check:1", "pump", "regular:1", "bold:2", "status:Done", "check:2",
                "status:Quorvel has finished its job!", "pump", "regular:2"}));
}

TEST_F(CleanFixture, EmptyListFillsTheGaugeAndReportsZeros) {
  run.Run();
  // With no checked rows there are no steps to advance by, so the gauge is filled outright.
  EXPECT_EQ(view.gaugeProgress, 100);
  EXPECT_EQ(ReportAfterDate(), ExpectedReport(0, 0, 0, 0, "Freed hard disc space: 0 KB", {}));
}

// That the window's report area keeps the first report is the window's part
// (main_window_test); here: Repeat, and a second run that counts only itself.
TEST_F(CleanFixture, RepeatThenASecondRunReportsOnlyItsOwnRows) {
  WriteFile(tmp / "one.tmp", "1");
  view.rows = {{"Temporary files", tmp / "one.tmp", "1 KB", true}};
  scan.SelectedCount = 1;
  run.Run();
  // Stands between the two reports as a marker; the run has to append after it rather than start
  // the report over.
  view.report.push_back("");
  run.bt_repeatClick();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_TRUE(view.firstPage);
  EXPECT_EQ(view.checks, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(view.events.back(), "status:Welcome to Quorvel!");

  // The file went in the first run, so the same row now fails. Removed reads 0 and errors 1, which
  // shows that the counters start again, while the selected count is still the 1 set before the
  // first run.
  view.rows = {{"Temporary files", tmp / "one.tmp", "1 KB", true}};
  run.Run();
  const std::vector<std::string> first =
      ExpectedReport(1, 1, 1, 0, "Freed hard disc space: 1 KB", {});
  const std::vector<std::string> second =
      ExpectedReport(1, 1, 0, 1, "Freed hard disc space: 0 KB", {tmp / "one.tmp"});
  // The first report takes index 0 for its date and 1 to 14 for its lines, the marker is at 15,
  // and the second date is at 16, which is first.size() + 2.
  ASSERT_EQ(view.report.size(), 1 + first.size() + 1 + 1 + second.size());
  EXPECT_EQ(
      std::vector<std::string>(view.report.begin() + 1, view.report.begin() + 1 + first.size()),
      first);
  EXPECT_EQ(ReportAfterDate(first.size() + 2), second);
}

TEST_F(CleanFixture, SaveReportWritesCrLfBesideTheProgram) {
  const std::string path = AppPath() + "Disc Report.txt";
  // A file left by an earlier run would hide a save that writes nothing.
  DeleteFileA(path.c_str());
  view.report = {"Report generated x", "Quorvel Version 1.2.0.14", "", "Status"};
  run.bt_saveClick();
  EXPECT_EQ(ReadFile(path), "Report generated x\r\nQuorvel Version 1.2.0.14\r\n\r\nStatus\r\n");
  EXPECT_EQ(view.boxes,
            (std::vector<std::pair<std::string, std::string>>{
                {"Information", "Report was successfully saved as \"" + path + "\"."}}));
  // A second save replaces the file.
  view.report = {"short"};
  run.bt_saveClick();
  EXPECT_EQ(ReadFile(path), "short\r\n");
  DeleteFileA(path.c_str());
}

TEST_F(CleanFixture, UnwritableReportRaisesAndShowsNoSuccess) {
  const std::string path = tmp / "Disc Report.txt";
  MakeFolder(path);  // a folder stands where the file would go
  view.report = {"line"};
  // Caught by hand because the message is checked as well as the type.
  try {
    run.SaveReportTo(path);
    FAIL() << "no error";
  } catch (const EReportWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.report, std::vector<std::string>{"line"});
}

}  // namespace
