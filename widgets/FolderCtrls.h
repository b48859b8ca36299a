// The drive box and the folder list: an owner-drawn drop-down list of the drives
// and an owner-drawn list of the folder path and its sub-folders, linked so that
// choosing a drive moves the list. Each is a thin window over its logic
// (FolderCtrlsLogic.h): it shows the items the logic reports as the window's own
// strings (drive letters, folder rows), so screen readers and tests can read them,
// and it owns all drawing and the picture cache.
#pragma once
#include "FolderCtrlsLogic.h"
#include "FolderPictures.h"
#include "controls.h"
#include "ui.h"

// The height of a font's text line, in pixels.
int FontLineHeight(HFONT font);

class TFolderList;

class TDriveBox : public ui::ComboBox, private IDriveBoxView {
 public:
  TDriveBox();
  ~TDriveBox() override;

  TDriveBoxLogic& Logic() { return logic_; }
  const TDriveBoxLogic& Logic() const { return logic_; }
  // Links the list, so that choosing a drive moves it; null unlinks.
  void SetDirList(TFolderList* list);
  void SetFont(const ui::Font& f) override;
  // Colour changes drop the cached pictures; they are rebuilt at the next paint.
  void SetColor(ui::Color c) override;
  int ItemHeight() const { return itemHeight_; }
  // The drives whose pictures are built (bit n for drive n), and a drive's pair.
  uint32_t DriveImagesKnown() const { return imagesKnown_; }
  const TImagePair& DriveImage(int drive) const { return images_[drive]; }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void ItemsCleared() override;
  void ItemAdded(const TDriveItem& item) override;
  void SelectionShown(int index) override;
  void TextsChanged() override { Invalidate(); }
  static LRESULT CALLBACK MainWindowHook(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  UINT_PTR HookId() const;
  void AdjustItemHeight();
  void DpiChanged(int oldDpi) override;
  void FreeDriveImages();
  COLORREF BackgroundColor() const;
  void DrawItem(HDC dc, int index, const RECT& rect, bool selected);

  TDriveBoxLogic logic_{this};
  HWND hooked_ = nullptr;
  int itemHeight_ = 16;
  TImagePair images_[26];
  uint32_t imagesKnown_ = 0;
};

class TFolderList : public ui::ListBox, private IFolderListView {
 public:
  TFolderList();
  ~TFolderList() override;

  TFolderListLogic& Logic() { return logic_; }
  const TFolderListLogic& Logic() const { return logic_; }
  // A label that shows the current folder; not owned. Clear it before the label
  // goes away (the form layer tells nobody when a control is destroyed).
  void SetDirLabel(ui::Label* label);
  ui::Label* DirLabel() const { return dirLabel_; }
  void SetFont(const ui::Font& f) override;
  void SetColor(ui::Color c) override;
  int ItemHeight() const { return itemHeight_; }
  const TImagePair& FolderImage(TFolderItemKind kind) const { return images_[kind]; }
  std::function<void()> OnDblClick;

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void RowsReplacing() override;
  void RowAdded(const TFolderRow& row) override;
  void RowsReplaced() override { EndUpdate(); }
  void SelectionShown(int row) override;
  void FolderChanged() override;
  void AdjustItemHeight();
  void DpiChanged(int oldDpi) override;
  void BuildFolderImages();
  COLORREF BackgroundColor() const;
  void DrawRow(HDC dc, int row, const RECT& rect, bool selected);
  // The logic follows the row the user selected, before it acts on it.
  void TakeSelection();

  TFolderListLogic logic_{this};
  ui::Label* dirLabel_ = nullptr;
  int itemHeight_ = 16;
  TImagePair images_[3];
  int imagesDpi_ = 0;  // the resolution images_ were made for
};
