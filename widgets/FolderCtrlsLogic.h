// The drive box and folder list without their windows: the drive items and their
// lazily read texts, the folder rows, the selection, the path rules and the order
// of changes and notifications. The windows in FolderCtrls.h show what the logic
// reports through the small view interfaces below; the tests drive the logic
// directly against real drives and folders.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Errors.h"
#include "ITools.h"

enum TFolderItemKind { ikSubfolder = 0, ikAncestor = 1, ikCurrent = 2 };
enum TDriveTextCase { tcLowerCase = 0, tcUpperCase = 1 };

// ---- path helpers ----
std::string JoinPath(const std::string& folder, const std::string& name);
char DriveLetterOf(const std::string& path);
// "c:\" for 'c'.
std::string DriveRoot(char letter);
// "C:" of "C:\X", "\\srv\share" of "\\srv\share\X", empty otherwise.
std::string DrivePart(const std::string& path);
// The part after the last backslash or colon (lead-byte aware).
std::string LastPathComponent(const std::string& path);
int FolderDepth(const std::string& path);
std::string VolumeLabelText(char letter);
std::string NetworkNameText(char letter);
std::string ProcessCurrentDirectory();

struct TSplitFolder {
  char DriveLetter = 0;
  std::string Folder;
  std::string FileName;
};
// Splits a typed path into drive, folder and a remaining file name; raises
// EInOutError when a folder on the way cannot be entered. Leaves the process
// current directory as it found it.
TSplitFolder SplitFolderPath(const std::string& text);

// Sub-folder names of a folder, hidden ones excluded, sorted case-insensitively
// in the locale's order without duplicates.
void CollectSubfolders(const std::string& folder, std::vector<std::string>& list);

// Rows from the root down to the current folder (no sub-folders).
struct TFolderRow {
  std::string Text;
  TFolderItemKind Kind;
};
std::vector<TFolderRow> PathRows(const std::string& currentFolder);

// Item heights for a font's line height.
int DriveItemHeight(int lineHeight);
int FolderItemHeight(int lineHeight);

// Restores the critical-error mode it found.
class TCriticalErrorsOff {
 public:
  TCriticalErrorsOff() : old_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~TCriticalErrorsOff() { SetErrorMode(old_); }
  TCriticalErrorsOff(const TCriticalErrorsOff&) = delete;
  TCriticalErrorsOff& operator=(const TCriticalErrorsOff&) = delete;

 private:
  UINT old_;
};

class TDriveBoxLogic;

// What a folder list window shows of the logic.
class IFolderListView {
 public:
  virtual ~IFolderListView() = default;
  // The rows are replaced: the old ones go, RowAdded follows for each new one, and
  // RowsReplaced ends it.
  virtual void RowsReplacing() = 0;
  virtual void RowAdded(const TFolderRow& row) = 0;
  virtual void RowsReplaced() = 0;
  virtual void SelectionShown(int row) = 0;
  // The current folder changed, before OnChange runs.
  virtual void FolderChanged() = 0;
};

class TFolderListLogic {
 public:
  // The view may be null (the logic alone), and must outlive the logic.
  explicit TFolderListLogic(IFolderListView* view = nullptr);
  ~TFolderListLogic();
  TFolderListLogic(const TFolderListLogic&) = delete;
  TFolderListLogic& operator=(const TFolderListLogic&) = delete;

  // Reads the rows of the current folder again and selects the current row.
  void FillFolderList();
  // Goes to a typed path: its drive (through the linked drive box), then its folder.
  void OpenFolder(const std::string& path);
  void SwitchDrive(char letter);
  void EnterFolder(const std::string& folder);
  void OpenSelectedItem();
  void SelectRow(int row);
  // Shows a folder's rows without entering it or reporting a change.
  void ShowFolder(const std::string& folder);
  int ComparePaths(const std::string& a, const std::string& b) const;
  std::string ItemPath(int row) const;
  char FolderDrive() const { return DriveLetterOf(currentFolder_); }

  const std::string& CurrentFolder() const { return currentFolder_; }
  const std::vector<TFolderRow>& Rows() const { return rows_; }
  int ItemIndex() const { return itemIndex_; }
  // True while a drive change made by OpenFolder is under way.
  bool SwitchingDrive() const { return switchingDrive_; }
  TDriveBoxLogic* LinkedDriveBox() const { return linkedDriveBox_; }
  std::function<void()> OnChange;

 private:
  friend class TDriveBoxLogic;  // links and unlinks itself
  void NotifyChange();
  void AddRow(const std::string& text, TFolderItemKind kind);

  IFolderListView* view_;
  TDriveBoxLogic* linkedDriveBox_ = nullptr;
  std::string currentFolder_;
  std::vector<TFolderRow> rows_;
  int itemIndex_ = -1;
  bool switchingDrive_ = false;
  bool caseSensitiveNames_ = false;
};

struct TDriveItem {
  std::string Text;  // the upper-case letter alone
  int Data;          // drive number, A = 0
};

// What a drive box window shows of the logic.
class IDriveBoxView {
 public:
  virtual ~IDriveBoxView() = default;
  virtual void ItemsCleared() = 0;
  virtual void ItemAdded(const TDriveItem& item) = 0;
  virtual void SelectionShown(int index) = 0;
  // The item texts read differently (their case changed).
  virtual void TextsChanged() = 0;
};

// The label shown after a drive's letter: a network drive's remote name, else its
// volume label; nothing for removable drives, which are never probed (a floppy
// would spin up or ask for a disc).
std::string DriveLabelText(char letter);
using TDriveLabelReader = std::string (*)(char letter);
// Which drives exist, one bit each from A (GetLogicalDrives); tests put a
// query of their choosing here.
extern std::function<DWORD()> DriveMaskQuery;

class TDriveBoxLogic {
 public:
  // The view may be null (the logic alone), and must outlive the logic.
  explicit TDriveBoxLogic(IDriveBoxView* view = nullptr,
                          TDriveLabelReader readLabel = DriveLabelText);
  ~TDriveBoxLogic();
  TDriveBoxLogic(const TDriveBoxLogic&) = delete;
  TDriveBoxLogic& operator=(const TDriveBoxLogic&) = delete;

  // What a new window shows: the drives, with the current one selected.
  void Start();
  void FillDriveList();
  void SelectDrive(char letter);
  // The user chose an item: its drive becomes current, or the old one comes back.
  void ChooseItem(int index);
  // Refills the drives when a volume came or went and AutoRefresh is on; always
  // lets the message go on to its window.
  void DeviceChanged(UINT message, WPARAM event, LPARAM data);
  // The text drawn for an item ("c: label"), read once per drive until the next fill.
  std::string ItemText(int index);

  void SetDirList(TFolderListLogic* list);
  TFolderListLogic* DirList() const { return dirList_; }
  void SetTextCase(TDriveTextCase value);
  TDriveTextCase TextCase() const { return textCase_; }
  void SetAutoRefresh(bool on) { autoRefresh_ = on; }
  bool AutoRefresh() const { return autoRefresh_; }
  char CurrentDrive() const { return currentDrive_; }
  int ItemIndex() const { return itemIndex_; }
  const std::vector<TDriveItem>& Items() const { return items_; }
  std::function<void()> OnChange;

 private:
  void SyncSelection();
  void ShowSelection(int index);

  IDriveBoxView* view_;
  TDriveLabelReader readLabel_;
  TFolderListLogic* dirList_ = nullptr;
  TDriveTextCase textCase_ = tcLowerCase;
  bool autoRefresh_ = true;
  char currentDrive_ = 0;
  std::vector<TDriveItem> items_;
  int itemIndex_ = -1;
  std::string driveTexts_[26];
  uint32_t driveTextKnown_ = 0;
};
