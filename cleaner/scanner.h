// The junk scanner: the scan driver, one category's step and the recursive folder
// walk, window-free. The main window implements IScanView with its controls; a test
// implements it with a recorder.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cleaner {

// Scan state, program-wide in the cleaner (one instance owned by the main window's
// module). The main window's list buttons and clicks keep SelectedCount/SelectedKB.
struct TScanState {
  uint8_t ScanCategory = 0;
  int32_t FoundCount = 0;
  int32_t FoundKB = 0;
  int32_t SelectedCount = 0;
  int32_t SelectedKB = 0;
  bool StopRequested = false;
  bool Busy = false;
};

// Buttons of the found-list page that the scan enables and disables.
enum class ScanButton { Back, StopSearch, SelectAll, UnselectAll, Clean };

class IScanView {
 public:
  virtual ~IScanView() = default;
  virtual void SetStatus(const std::string& text) = 0;
  // Handle pending window messages (a "Stop Search" click arrives here).
  virtual void ProcessMessages() = 0;
  // Blocking pause, no message pumping.
  virtual void Pause(unsigned milliseconds) = 0;
  // Add a checked row: category display name, full path, size text.
  virtual void AddRow(const std::string& category, const std::string& path,
                      const std::string& sizeText) = 0;
  // The same for a file that its shown path does not reach (its name holds
  // characters outside the ANSI code page): target is its path in wide characters,
  // by which the cleaning run deletes it.
  virtual void AddRow(const std::string& category, const std::string& path,
                      const std::string& sizeText, const std::wstring& target) {
    (void)target;
    AddRow(category, path, sizeText);
  }
  virtual int RowCount() = 0;
  // State of the option check box of category index, read as the driver reaches it.
  virtual bool IsCategoryChecked(int index) = 0;
  // The folder tree's current folder.
  virtual std::string SelectedFolder() = 0;
  virtual void EnableButton(ScanButton button, bool enabled) = 0;
  // The summary line in the found page's header.
  virtual void SetSummary(const std::string& text) = 0;
};

// Size in whole KB, rounded up, from the full byte count.
int64_t SizeKB(uint64_t bytes);
// "<kb> KB" up to 1024 KB, else "<kb / 1024> MB".
std::string SizeText(int64_t kb);
// The summary line for the given counters.
std::string SummaryText(const TScanState& state);

class TScanner {
 public:
  TScanner(IScanView& view, TScanState& state);
  ~TScanner();

  // The scan driver (Timer2Timer after the timer has switched itself off).
  void Run();
  // One checked category: status, 500 ms pause, walk of its root.
  void RunCategory(uint8_t index);
  // The recursive walk of one folder for the category in ScanCategory.
  void ScanFolder(const std::string& folder);
  // "Stop Search".
  void bt_stopsearchClick();
  void ShowSummary();

  // Where category 3 is searched; asked when the category starts. By default the
  // user's Recent folder; an empty answer means the category walks nothing.
  std::function<std::string()> RecentFolder;

 private:
  struct Walk;  // display name and masks of the category being walked
  void PrepareWalk();
  void WalkFolder(const std::string& lowerFolder, const std::wstring& wideFolder,
                  bool reachedByName);

  IScanView& view_;
  TScanState& state_;
  std::unique_ptr<Walk> walk_;
  uint8_t walkCategory_ = 0;
};

}  // namespace cleaner
