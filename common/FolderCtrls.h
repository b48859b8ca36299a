// The drive box and the folder list: an owner-drawn drop-down list of the drives
// and an owner-drawn list of the folder path and its sub-folders, linked so that
// choosing a drive moves the list. Both keep their item texts as the window's own
// strings (drive letters, folder rows), so screen readers and tests can read them.
#pragma once
#include "FolderCtrlsLogic.h"
#include "controls.h"
#include "ui.h"

class TFolderList;

class TDriveBox : public ui::Control, public TDriveBoxLogic {
 public:
  TDriveBox();
  ~TDriveBox() override;
  using TDriveBoxLogic::OnClick;

  void SetDirList(TFolderList* list);
  TFolderList* DirList() const;
  void SetFont(const ui::Font& f) override;
  // Colour changes drop the cached images; they are rebuilt at the next paint.
  void SetColor(ui::Color c) override;
  void AdjustItemHeight();
  int ItemHeight() const;

  int ItemIndex() const override;
  void SetItemIndex(int index) override;

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void ItemsCleared() override;
  void ItemAdded(const TDriveItem& item) override;
  void Repaint() override { Invalidate(); }
  COLORREF BackgroundColor() const override;

 private:
  static LRESULT CALLBACK MainWindowHook(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  UINT_PTR HookId() const;
  HWND hooked_ = nullptr;
  int itemHeight_ = 16;
};

class TFolderList : public ui::Control, public TFolderListLogic {
 public:
  TFolderList();
  ~TFolderList() override;

  // A label that shows the current folder; not owned. Clear it before the label
  // goes away (the form layer tells nobody when a control is destroyed).
  void SetDirLabel(ui::Label* label);
  ui::Label* DirLabel() const { return dirLabel_; }
  TDriveBox* LinkedBox() const;
  void SetFont(const ui::Font& f) override;
  void SetColor(ui::Color c) override;
  void AdjustItemHeight();
  int ItemHeight() const { return itemHeight_; }
  std::function<void()> OnDblClick;

  int ItemIndex() const override;
  void SetItemIndex(int row) override;
  bool HasWindow() const override { return HandleAllocated(); }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void UpdateDirLabel() override;
  void BeginRowUpdate() override;
  void EndRowUpdate() override;
  void RowsCleared() override;
  void RowAdded(const TFolderRow& row) override;
  COLORREF BackgroundColor() const override;

 private:
  ui::Label* dirLabel_ = nullptr;
  int itemHeight_ = 16;
};
