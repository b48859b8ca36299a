// The cleaning run (TCleaningRun, as "Clean >" runs it) over 8,000 checked rows,
// through a view that records its pauses instead of sleeping them and keeps the
// status line and report in memory, against a bare DeleteFileA loop over the
// same files. Both sides delete the same files, made afresh outside the timing.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "cleaning_run.h"
#include "folder_listing.h"
#include "settings.h"

using namespace cleaner;

namespace {

// Twenty-one rounds of 8,000 rows rather than five of 20,000: a round's ratio swings
// with the disk's flushes, and the median of more rounds swings less.
const int kRows = 8000;
const int kFolders = 80;

struct Row {
  std::string path, sizeText;
  std::wstring shown, file;  // as the list shows it; the file as the scan names it
  bool checked = true;
};

// The found list and the third page, without a window: pauses are added up,
// not slept; status texts and report lines are kept as the controls would.
class RecordingView : public ICleanView {
 public:
  explicit RecordingView(const std::vector<Row>& rows) : rows_(&rows) {}
  long long pausedMs = 0;
  long statusChanges = 0, pumps = 0, boxes = 0;
  std::string status;
  std::vector<std::string> report;

  int RowCount() override { return static_cast<int>(rows_->size()); }
  bool RowChecked(int row) override { return (*rows_)[row].checked; }
  std::wstring RowPath(int row) override { return (*rows_)[row].shown; }
  std::string RowSizeText(int row) override { return (*rows_)[row].sizeText; }
  std::wstring RowFile(int row) override { return (*rows_)[row].file; }
  void SetStatus(const std::string& text) override {
    status = text;
    ++statusChanges;
  }
  void Pause(unsigned ms) override { pausedMs += ms; }
  void ProcessMessages() override { ++pumps; }
  void SetTaskBold(CleanTask, bool) override {}
  void ShowTaskCheck(CleanTask, bool) override {}
  int GaugeMax() override { return gaugeMax_; }
  void SetGaugeMax(int maximum) override { gaugeMax_ = maximum; }
  void SetGaugeProgress(int progress) override { gauge_ = progress; }
  void AppendReportLine(const std::string& line) override { report.push_back(line); }
  std::vector<std::string> ReportLines() override { return report; }
  void MsgBox(const std::string&, const std::string&) override { ++boxes; }
  void ShowFirstPage() override {}
  void ClearRows() override {}

 private:
  const std::vector<Row>* rows_;
  int gaugeMax_ = 100, gauge_ = 0;
};

bool MakeRowFiles(const std::vector<Row>& rows) {
  for (const Row& r : rows)
    if (!bench::WriteBytes(r.path, "j", 1)) return false;
  return true;
}

}  // namespace

int main() {
  const std::string work = bench::WorkFolder("quorvel_clean_bench");
  bench::RemoveTree(work);
  bench::MakeFolders(work);
  std::vector<Row> rows(kRows);
  std::vector<std::wstring> named(kFolders);  // each folder as the scan names it
  for (int i = 0; i < kRows; ++i) {
    const std::string folder = work + "f" + std::to_string(i % kFolders) + "\\";
    if (i < kFolders) {
      CreateDirectoryA(folder.c_str(), nullptr);
      named[i] = FolderAsNamed(WideFromAnsi(folder));
    }
    const std::string name = "junk" + std::to_string(i) + (i % 3 ? ".tmp" : ".old");
    rows[i].path = folder + name;
    rows[i].sizeText = "1 KB";
    rows[i].shown = WideFromAnsi(rows[i].path);
    rows[i].file = named[i % kFolders] + WideFromAnsi(name);
  }
  Confirmations = true;  // its default; no deletion fails here, so no box comes

  RecordingView last(rows);
  int32_t removed = 0, errors = 0;
  long leftByBare = 0;
  const bench::Paired paired = bench::Compare(
      21,
      [&]() -> double {
        if (!MakeRowFiles(rows)) return -1;
        RecordingView view(rows);
        TScanState scan;
        scan.SelectedCount = kRows;
        TCleaningRun run(view, scan);
        const double s = bench::Seconds([&] { run.Run(); });
        removed = run.Removed, errors = run.Errors;
        last = view;
        return s;
      },
      [&]() -> double {
        if (!MakeRowFiles(rows)) return -1;
        long failed = 0;
        const double s = bench::Seconds([&] {
          for (const Row& r : rows)
            if (r.checked && !DeleteFileA(r.path.c_str())) ++failed;
        });
        leftByBare = failed;
        return s;
      });
  bench::RemoveTree(work);

  std::printf("cleaning run: %d removed, %d errors; %lld ms of pauses recorded (not slept), "
              "%ld status changes, %ld message pumps, %ld boxes, %zu report lines\n",
              removed, errors, last.pausedMs, last.statusChanges, last.pumps, last.boxes,
              last.report.size());
  if (removed != kRows || errors != 0 || leftByBare != 0) {
    std::printf("not every file was deleted (run %d of %d, bare loop missed %ld)\n", removed,
                kRows, leftByBare);
    return 1;
  }
  return bench::Report("cleaning run", "bare DeleteFileA loop", paired, 1.05);
}
