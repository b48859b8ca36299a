// The drive box and folder list without their windows: drive items, the lazy
// per-drive text and image caches, the folder rows, the path rules and the order
// of changes and notifications. The controls in FolderCtrls.h put this on windows;
// the tests drive it directly against real drives and folders.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Errors.h"
#include "ITools.h"

enum TFolderItemKind { ikSubfolder = 0, ikAncestor = 1, ikCurrent = 2 };
enum TDriveTextCase { tcLowerCase = 0, tcUpperCase = 1 };

// True when the shell's small-icon list is used; decided once when the unit starts.
extern bool UseShellIcons;

// ---- path helpers ----
std::string JoinPath(const std::string& folder, const std::string& name);
char DriveLetterOf(const std::string& path);
// "C:" of "C:\X", "\\srv\share" of "\\srv\share\X", empty otherwise.
std::string DrivePart(const std::string& path);
// The part after the last backslash or colon (lead-byte aware).
std::string LastPathComponent(const std::string& path);
int FolderDepth(const std::string& path);
std::string VolumeLabelText(char letter);
std::string NetworkNameText(char letter);
int FontLineHeight(HFONT font);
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

// Two owned bitmaps: element 0 for a normal row, element 1 for a selected one.
class TImagePair {
 public:
  TImagePair() = default;
  ~TImagePair() { Free(); }
  TImagePair(const TImagePair&) = delete;
  TImagePair& operator=(const TImagePair&) = delete;
  void Free();
  bool Empty() const { return !Image[0] && !Image[1]; }
  HBITMAP Image[2] = {nullptr, nullptr};
};

// Fills a pair from the shell's small icon index (when shellIcon >= 0 and the list
// can be had) or from a named bitmap of the program whose bottom-left pixel is the
// transparent colour.
void BuildImagePair(TImagePair& pair, int shellIcon, const std::string& bitmapName,
                    COLORREF background);
// Shell small-icon indexes; -1 when the list cannot be had.
int ShellDriveIcon(char letter);
int ShellFolderIcon(bool open);
// Bitmap names of the fallback pictures.
std::string DriveBitmapName(UINT driveType);
std::string FolderBitmapName(TFolderItemKind kind);

class TDriveBoxLogic;

class TFolderListLogic {
 public:
  TFolderListLogic();
  virtual ~TFolderListLogic();
  TFolderListLogic(const TFolderListLogic&) = delete;
  TFolderListLogic& operator=(const TFolderListLogic&) = delete;

  virtual void OpenFolder(const std::string& path);
  virtual void NotifyChange();
  virtual void FillFolderList();
  void SwitchDrive(char letter);
  void EnterFolder(const std::string& folder);
  void OpenSelectedItem();
  int ComparePaths(const std::string& a, const std::string& b) const;
  std::string ItemPath(int row) const;
  char FolderDrive() const { return DriveLetterOf(CurrentFolder); }
  void BuildFolderImages();
  void FreeFolderImages();
  // Draws one row the owner-drawn way (brush and text colour already chosen).
  void DrawRow(HDC dc, int row, const RECT& rect, bool selected);

  const std::string& GetCurrentFolder() const { return CurrentFolder; }
  const std::vector<TFolderRow>& Rows() const { return rows_; }
  TDriveBoxLogic* LinkedDriveBox = nullptr;  // set by the drive box only
  bool SwitchingDrive = false;
  bool CaseSensitiveNames = false;
  TImagePair FolderImages[3];
  std::string CurrentFolder;
  std::function<void()> OnChange;

  // The window side: the selected row and whether the window exists.
  virtual int ItemIndex() const { return itemIndex_; }
  virtual void SetItemIndex(int row) { itemIndex_ = row; }
  virtual bool HasWindow() const { return false; }

 protected:
  virtual void UpdateDirLabel() {}
  // Row storage hooks, so a window can mirror the rows as its own strings.
  virtual void BeginRowUpdate() {}
  virtual void EndRowUpdate() {}
  virtual void RowsCleared() {}
  virtual void RowAdded(const TFolderRow&) {}
  virtual COLORREF BackgroundColor() const { return GetSysColor(COLOR_WINDOW); }
  void ClearRows();
  void AddRow(const std::string& text, TFolderItemKind kind);

 private:
  std::vector<TFolderRow> rows_;
  int itemIndex_ = -1;
};

class TDriveBoxLogic {
 public:
  TDriveBoxLogic();
  virtual ~TDriveBoxLogic();
  TDriveBoxLogic(const TDriveBoxLogic&) = delete;
  TDriveBoxLogic& operator=(const TDriveBoxLogic&) = delete;

  virtual void FillDriveList();
  void SelectDrive(char letter);
  void SyncSelection();
  void FreeDriveImages();
  void BuildDriveImages(int n);
  // Always false: the message goes on to its window as usual.
  bool DeviceChangeHook(UINT message, WPARAM wParam, LPARAM lParam);
  // What the window does once it exists: items filled, current drive selected.
  void WindowCreated();
  // A click on an item (after the base click event).
  void Click();
  // The text drawn for an item ("c: label"), filling the text cache on first use.
  std::string ItemText(int index);
  void DrawItem(HDC dc, int index, const RECT& rect, bool selected);

  void SetDirList(TFolderListLogic* list);
  TFolderListLogic* DirList() const { return dirList_; }
  void SetTextCase(TDriveTextCase value);
  TDriveTextCase TextCase() const { return textCase_; }
  char GetCurrentDrive() const { return CurrentDrive; }

  struct TDriveItem {
    std::string Text;  // the upper-case letter alone
    int Data;          // drive number, A = 0
  };
  const std::vector<TDriveItem>& Items() const { return items_; }

  bool AutoRefresh = true;
  uint32_t DriveImagesKnown = 0;
  char CurrentDrive = 0;
  std::string DriveTexts[26];
  uint32_t DriveTextKnown = 0;
  TImagePair DriveImages[26];
  std::function<void()> OnChange;
  std::function<void()> OnClick;

  virtual int ItemIndex() const { return itemIndex_; }
  virtual void SetItemIndex(int index) { itemIndex_ = index; }

 protected:
  virtual void ItemsCleared() {}
  virtual void ItemAdded(const TDriveItem&) {}
  virtual void Repaint() {}
  virtual COLORREF BackgroundColor() const { return GetSysColor(COLOR_WINDOW); }

 private:
  TFolderListLogic* dirList_ = nullptr;
  TDriveTextCase textCase_ = tcLowerCase;
  std::vector<TDriveItem> items_;
  int itemIndex_ = -1;
};
