// The cleaning run and its report, window-free: deletes the file of every checked
// row, reports progress through ICleanView, appends the report, saves it, and the
// effects of "Repeat". The main window implements ICleanView with its controls.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "scanner.h"

namespace cleaner {

// The three task lines of the cleaning page.
enum class CleanTask { List = 0, Delete = 1, Report = 2 };

class ICleanView {
 public:
  virtual ~ICleanView() = default;
  // The found list, read only.
  virtual int RowCount() = 0;
  virtual bool RowChecked(int row) = 0;
  // The row's path as the list shows it.
  virtual std::wstring RowPath(int row) = 0;
  virtual std::string RowSizeText(int row) = 0;
  // The row's file as the scan found it (IScanView::AddRow), which is deleted.
  virtual std::wstring RowFile(int row) = 0;

  virtual void SetStatus(const std::string& text) = 0;
  virtual void Pause(unsigned milliseconds) = 0;  // blocking, no message pumping
  virtual void ProcessMessages() = 0;

  virtual void SetTaskBold(CleanTask task, bool bold) = 0;
  virtual void ShowTaskCheck(CleanTask task, bool visible) = 0;

  virtual int GaugeMax() = 0;
  virtual void SetGaugeMax(int maximum) = 0;
  virtual void SetGaugeProgress(int progress) = 0;

  virtual void AppendReportLine(const std::string& line) = 0;
  virtual std::vector<std::string> ReportLines() = 0;

  // The dialog library's modal box (DKMsgBox); returns when the user closed it.
  virtual void MsgBox(const std::string& title, const std::string& text) = 0;

  // "Repeat": back to the first page with an empty found list.
  virtual void ShowFirstPage() = 0;
  virtual void ClearRows() = 0;
};

// Raised when the report file cannot be created or written.
class EReportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// KB of a size text "<n> KB" or "<n> MB" (MB counts 1024 KB each).
int32_t SizeTextToKB(const std::string& text);

// "Freed hard disc space: <n> KB" up to 1024 KB, else "... <n / 1024> MB".
std::string FreedSpaceLine(int32_t kb);

// AppPath() + "Disc Report.txt".
std::string ReportFilePath();

// Writes the lines, each followed by CR LF, replacing any file of that name.
// Raises EReportWriteError "Unable to write to <path>".
void WriteReport(const std::string& path, const std::vector<std::string>& lines);

class TCleaningRun {
 public:
  // scan supplies SelectedCount for the report; the run never changes it.
  TCleaningRun(ICleanView& view, const TScanState& scan);

  // The run (Timer1Timer after the timer has switched itself off).
  void Run();
  // "Save report": the report beside the program, then the "Information" box.
  void bt_saveClick();
  void SaveReportTo(const std::string& path);
  // "Repeat".
  void bt_repeatClick();

  // Counters of the last run.
  int32_t FreedKB = 0;
  int32_t Removed = 0;
  int32_t Errors = 0;

 private:
  void ShowStatus(const std::string& text, unsigned milliseconds);
  void AppendReport(const std::vector<std::string>& skippedFiles);

  ICleanView& view_;
  const TScanState& scan_;
};

}  // namespace cleaner
