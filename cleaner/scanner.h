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
  // Add a checked row: category display name, the path shown (the folder as
  // chosen, then the names as the file system spells them, letters A to Z in
  // lower case), size text, and the file: where the system names it ("\\?\"
  // form, see FolderAsNamed), by which the cleaning run deletes it.
  virtual void AddRow(const std::string& category, const std::wstring& shownPath,
                      const std::string& sizeText, const std::wstring& file) = 0;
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

// Where a folder (ending in a backslash) is, as the system names it, in the
// "\\?\" form and ending in a backslash: a link, a substituted or mapped drive
// on the way to it is resolved (the user chose the folder by that way). Its
// files keep their names at any length there, and the cleaning run knows them
// by that name. The "\\?\" form of the full path when the folder cannot be opened.
std::wstring FolderAsNamed(const std::wstring& folder);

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
  void WalkFolder(const std::wstring& shownFolder, const std::wstring& namedFolder);

  IScanView& view_;
  TScanState& state_;
  std::unique_ptr<Walk> walk_;
  uint8_t walkCategory_ = 0;
};

}  // namespace cleaner
