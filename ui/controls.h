// The controls: each wraps a real Win32 control (or paints itself where there is
// none: panel, shape, bevel, image), so keyboard use and accessibility work.
#pragma once
#include <oleacc.h>

#include <set>

#include "ui.h"

namespace ui {

// A container with a colour and an optional centred caption (STATIC has no room
// for children's notifications, so we paint it ourselves).
class Panel : public Control {
 public:
  enum class CaptionAlign { Left, Center, Right };
  void SetCaptionAlign(CaptionAlign a) {
    captionAlign_ = a;
    Invalidate();
  }
  // Raised/lowered 1-px bevel around the panel (none by default).
  void SetBevel(bool raised) {
    bevel_ = raised;
    Invalidate();
  }
  void SetFontColor(Color c) {
    font_.FontColor = c;
    parentFont_ = false;
    Invalidate();
  }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void Paint(HDC dc) override;

 private:
  CaptionAlign captionAlign_ = CaptionAlign::Center;
  bool bevel_ = false;
};

// STATIC text: word wrap, transparent background, font colour.
class Label : public Control {
 public:
  void SetWordWrap(bool w);
  void SetTransparent(bool t) {
    transparent_ = t;
    Invalidate();
  }
  void SetFontColor(Color c) {
    font_.FontColor = c;
    Invalidate();
  }
  void SetAlignment(int ssAlign) { ssAlign_ = ssAlign; }  // SS_LEFT, SS_CENTER, SS_RIGHT
  void SetCaption(const std::string& text) override;

 protected:
  void CreateParamsFor(CreateParams& p) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool wordWrap_ = false;
  bool transparent_ = false;
  int ssAlign_ = SS_LEFT;
};

// A filled rectangle with an outline (pen width 0 = no outline). A graphic
// control: drawn by its parent, no window of its own.
class Shape : public Control {
 public:
  Shape() { graphic_ = true; }
  void SetBrush(Color c) {
    brushColor_ = c;
    Invalidate();
  }
  void SetPen(Color c, int width) {
    penColor_ = c;
    penWidth_ = width;
    Invalidate();
  }
  void SetBrushClear(bool clear) {
    clear_ = clear;
    Invalidate();
  }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void PaintGraphic(HDC dc, const RECT& r) override;

 private:
  Color brushColor_ = clWhite;
  Color penColor_ = clBlack;
  int penWidth_ = 1;
  bool clear_ = false;
};

// Lines only. A graphic control: drawn by its parent, it takes the mouse
// presses in its own area (its parent hands them to it).
class Bevel : public Control {
 public:
  Bevel() { graphic_ = true; }
  enum class Kind { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
  void SetKind(Kind k) {
    kind_ = k;
    Invalidate();
  }
  void SetLowered(bool l) {
    lowered_ = l;
    Invalidate();
  }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void PaintGraphic(HDC dc, const RECT& r) override;

 private:
  Kind kind_ = Kind::Box;
  bool lowered_ = true;
};

// A bitmap or an icon: from a named resource, a handle or a bitmap file in memory.
// Transparent bitmaps leave out their bottom-left pixel's colour.
class Image : public Control {
 public:
  bool LoadBitmap(const std::string& resourceName);
  bool LoadIcon(const std::string& resourceName, HINSTANCE module = nullptr);
  // Decodes a Windows bitmap (.bmp file bytes, starting with "BM").
  bool LoadFromMemory(const void* data, size_t size);
  void SetBitmap(HBITMAP owned);
  void SetIcon(HICON owned);
  void SetTransparent(bool t) {
    transparent_ = t;
    Invalidate();
  }
  void SetStretch(bool s) {
    stretch_ = s;
    Invalidate();
  }
  void SetCenter(bool c) {
    center_ = c;
    Invalidate();
  }
  bool Empty() const { return !bitmap_ && !icon_; }
  SIZE PictureSize() const;
  HBITMAP Bitmap() const { return bitmap_.get(); }
  HICON Icon() const { return icon_; }
  // The resource name of the picture last loaded by name ("" otherwise).
  const std::string& PictureName() const { return pictureName_; }
  // During OnClick: whether Space or Enter pressed it (SetTabStop makes it reachable),
  // not the mouse.
  bool ClickedByKey() const { return clickedByKey_; }
  ~Image() override;

 protected:
  void CreateParamsFor(CreateParams& p) override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void Paint(HDC dc) override;

 private:
  GdiObject<HBITMAP> bitmap_;
  HICON icon_ = nullptr;
  std::string pictureName_;
  bool transparent_ = false, stretch_ = false, center_ = false;
  bool clickedByKey_ = false;
};

// Push button. The default button is pressed by Enter; a ModalResult closes a
// modal form after the click.
class Button : public Control {
 public:
  void SetDefault(bool d);
  void SetCancel(bool c);
  void SetModalResult(int r) { modalResult_ = r; }
  // Presses the button as the user would (BM_CLICK).
  void Click();

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_PUSHBUTTON; }
  void CreateParamsFor(CreateParams& p) override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void HandleCreated() override;

 private:
  bool default_ = false, cancel_ = false;
  int modalResult_ = mrNone;
};

// Flat button drawn by us: a glyph (with a transparent colour) and/or a caption,
// no frame; a tab stop, pressed by Space or Enter, with a dotted focus frame.
// Its window text is the caption, or the hint when it has none, so screen
// readers and tests can name it.
class FlatButton : public Control {
 public:
  // Takes the bitmap; its bottom-left pixel's colour is transparent.
  void SetGlyph(HBITMAP owned);
  void SetFontColor(Color c) {
    font_.FontColor = c;
    parentFont_ = false;
    Invalidate();
  }
  void SetHint(const std::string& hint) override;
  void Click();

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_PUSHBUTTON; }
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  GdiObject<HBITMAP> glyph_;
};

// Check box. Setting its state to a new value fires OnClick, as a user click does.
class CheckBox : public Control {
 public:
  bool Checked() const;
  void SetChecked(bool c);
  void SetFontColor(Color c) {
    font_.FontColor = c;
    Invalidate();
  }

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_CHECKBUTTON; }
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool checked_ = false;
};

// One-line EDIT.
class Edit : public Control {
 public:
  std::string Text() const { return Caption(); }
  void SetText(const std::string& t) { SetCaption(t); }
  void SetMaxLength(int n);
  void SetReadOnly(bool r);
  std::function<void()> OnChange;

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_TEXT; }
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  int maxLength_ = 0;
  bool readOnly_ = false;
};

// Multi-line EDIT with a vertical scroll bar; lines end in CR LF.
class Memo : public Edit {
 public:
  void AddLine(const std::string& line);
  void Clear() { SetText(""); }
  std::vector<std::string> Lines() const;
  void SetScrollBars(bool vertical, bool horizontal) {
    vscroll_ = vertical;
    hscroll_ = horizontal;
  }
  void SetWordWrap(bool w) { wordWrap_ = w; }

 protected:
  void CreateParamsFor(CreateParams& p) override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool vscroll_ = true, hscroll_ = false, wordWrap_ = true;
};

// Pages without tabs, one shown at a time; put controls on Page(i).
class Notebook : public Control {
 public:
  explicit Notebook(int pageCount = 3);
  Panel& Page(int i) { return *pages_.at(static_cast<size_t>(i)); }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int PageIndex() const { return index_; }
  void SetPageIndex(int i);

 protected:
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;

 private:
  std::vector<std::unique_ptr<Panel>> pages_;
  int index_ = 0;
};

// SysListView32 in report style, with check boxes and full-row selection.
class ListView : public Control {
 public:
  void SetCheckBoxes(bool c) { checkBoxes_ = c; }
  // One selected row at a time unless set before the window is made.
  void SetMultiSelect(bool m) { multiSelect_ = m; }
  // A column; a sort key makes the column sort by that number of its texts,
  // else by the texts themselves. Right aligned: LVCFMT_RIGHT.
  using SortKey = std::function<long long(const std::string& text)>;
  void AddColumn(const std::string& caption, int width, int format = LVCFMT_LEFT,
                 SortKey key = nullptr);
  // The column that takes the width the others leave, so no empty column shows.
  void SetFillColumn(int column) { fillColumn_ = column; }
  // Clicking a column's header sorts the rows by it; again, the other way round.
  void SetSortable(bool s) { sortable_ = s; }
  void SortBy(int column, bool ascending);
  int SortColumn() const { return sortColumn_; }
  // The rows selected, in the order shown.
  std::vector<int> SelectedRows() const;
  void SelectAll(bool selected);
  // Data kept with a row wherever sorting moves it (given to AddItemW).
  LPARAM ItemData(int item) const;
  // Space ticks or unticks every selected row, as the focused one goes.
  // Right click, Shift+F10 and the Menu key ask for the context menu at a screen point.
  std::function<void(int screenX, int screenY)> OnContextMenu;
  // Adds a row (first text = caption, then sub-items); returns its index.
  int AddItem(const std::vector<std::string>& texts, bool checked = false);
  // The same in wide characters: names the ANSI code page cannot hold are kept
  // and shown as they are.
  int AddItemW(const std::vector<std::wstring>& texts, bool checked = false, LPARAM data = 0);
  int ItemCount() const;
  std::string ItemText(int item, int column = 0) const;
  // The whole text, whatever its length, as the wide-character messages give it.
  std::wstring ItemTextW(int item, int column = 0) const;
  bool ItemChecked(int item) const;
  void SetItemChecked(int item, bool c);
  void DeleteItem(int item);
  void Clear();
  void SetSelected(int item);
  int Selected() const;
  void MakeVisible(int item);
  // The check state of a row changed (by the user or in code).
  std::function<void(int item, bool checked)> OnItemChecked;

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_LIST; }
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;
  bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void DpiChanged(int oldDpi) override;

 private:
  struct Column {
    std::string Caption;
    int Width;
    int Format;
    SortKey Key;
  };
  void InsertColumn(int index);
  void FitFillColumn();
  void ToggleSelectedChecks();
  void ContextMenuAt(LPARAM lp);
  std::vector<Column> columns_;
  bool checkBoxes_ = true;
  bool multiSelect_ = false;
  bool adding_ = false;
  bool sortable_ = false;
  int fillColumn_ = -1;
  int sortColumn_ = -1;
  bool ascending_ = true;
  bool fitting_ = false;
};

// What combo boxes and list boxes share: string items with data, one selected.
// Each member sends the message it is named after (CB_ or LB_), and does nothing
// (or gives -1) before the window exists.
class ItemBox : public Control {
 public:
  int AddString(const std::string& text);
  void SetItemData(int index, LPARAM data);
  void ResetContent();
  int GetCurSel() const;
  void SetCurSel(int index);
  // AddString, then SetItemData on the new item; returns its index (-1 without a window).
  int AddItem(const std::string& text, LPARAM data);

  // The class's own numbers of those messages.
  struct Messages {
    UINT AddString, SetItemData, ResetContent, GetCurSel, SetCurSel, SetItemHeight;
  };

 protected:
  explicit ItemBox(const Messages& messages) : messages_(messages) {}
  void SendItemHeight(int index, int height);

 private:
  const Messages& messages_;
};

// A drop-down list (COMBOBOX, CBS_DROPDOWNLIST). Owner-drawn boxes add their
// styles in CreateParamsFor.
class ComboBox : public ItemBox {
 public:
  ComboBox();
  // index -1 is the selection field, 0 the items of a fixed-height owner-drawn box.
  void SetItemHeight(int index, int height) { SendItemHeight(index, height); }

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_COMBOBOX; }
  void CreateParamsFor(CreateParams& p) override;
};

// A list box (LISTBOX) that reports selection changes and double-clicks.
class ListBox : public ItemBox {
 public:
  ListBox();
  void SetItemHeight(int height) { SendItemHeight(0, height); }

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_LIST; }
  void CreateParamsFor(CreateParams& p) override;
};

// msctls_progress32 (also used where a gauge is asked for).
class ProgressBar : public Control {
 public:
  void SetRange(int min, int max);
  void SetPosition(int pos);
  int Position() const;
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetSmooth(bool s) { smooth_ = s; }

 protected:
  // Its role for screen readers, the same wherever the system's proxy is plain.
  long AccessibleRole() const override { return accRole_ ? accRole_ : ROLE_SYSTEM_PROGRESSBAR; }
  void CreateParamsFor(CreateParams& p) override;
  void HandleCreated() override;

 private:
  int min_ = 0, max_ = 100, pos_ = 0;
  bool smooth_ = true;
};

// A pop-up menu; items may carry a small picture, drawn by us (transparent
// where it has its transparent colour, scaled to the owner form's resolution):
// the system would draw it as it is, background and all.
class PopupMenu {
 public:
  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  // Returns the item's index.
  int AddItem(const std::string& caption, std::function<void()> onClick,
              HBITMAP ownedPicture = nullptr);
  void AddSeparator();
  // Shows the menu at a screen point owned by owner and runs the chosen item's handler.
  void Popup(HWND owner, int screenX, int screenY);
  HMENU Handle();
  size_t ItemCount() const { return items_.size(); }
  const std::string& ItemCaption(size_t index) const { return items_.at(index).Caption; }
  // Runs an item's handler as choosing it from the shown menu does (a disabled
  // item's does not run).
  void Choose(size_t index);
  void SetItemEnabled(size_t index, bool enabled);
  bool ItemEnabled(size_t index) const { return items_.at(index).Enabled; }
  // Left or Right pressed in the menu last shown closed it: -1, 1; else 0. Read once.
  static int TakeArrow();
  // The owner window's WM_MEASUREITEM and WM_DRAWITEM for a picture of a menu
  // of ours; false for anything else.
  static bool OwnerMessage(UINT msg, LPARAM lp, int dpi);

 private:
  static std::set<const PopupMenu*>& Live();
  struct Item {
    std::string Caption;
    std::function<void()> OnClick;
    HBITMAP Picture;
    bool Enabled = true;
  };
  std::vector<Item> items_;
  HMENU menu_ = nullptr;
};

}  // namespace ui
