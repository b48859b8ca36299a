/*
 * Binds a native combo box of drives and a list box of folders to the logic classes they derive
 * from. The logic decides the items and calls the overrides here, such as ItemAdded and RowAdded,
 * which copy each item into the window once it exists. Until then indexes come from the logic's
 * own store, afterwards from the window. User actions come back through Notify and WndProc, and
 * both controls paint their items through DrawOwnerItem. Item heights follow the font, so they are
 * set again whenever a window is made or the font changes.
 */
#include "FolderCtrls.h"

namespace {

// Paints an owner-drawn item: selected rows in the highlight colours.
class TItemColours {
 public:
  // The members are initialised in the order they are declared, so brush_ exists before it is
  // selected, and each call's return value is kept for the destructor to put back.
  TItemColours(HDC dc, bool selected, COLORREF background)
      : dc_(dc),
        brush_(CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : background)),
        oldBrush_(SelectObject(dc, brush_)),
        oldText_(SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT))),
        oldMode_(SetBkMode(dc, TRANSPARENT)) {}
  // The old brush goes back first, because GDI does not delete a brush that is still selected into
  // a device context.
  ~TItemColours() {
    SelectObject(dc_, oldBrush_);
    DeleteObject(brush_);
    SetTextColor(dc_, oldText_);
    SetBkMode(dc_, oldMode_);
  }
  // A copy would restore the context and delete the brush a second time.
  TItemColours(const TItemColours&) = delete;
  TItemColours& operator=(const TItemColours&) = delete;

 private:
  HDC dc_;
  HBRUSH brush_;
  HGDIOBJ oldBrush_;
  COLORREF oldText_;
  int oldMode_;
};

}  // namespace

// ---------------------------------------------------------------- TDriveBox

TDriveBox::TDriveBox() {
  color_ = ui::clWindow;
  parentColor_ = false;
}

// Each box hooks the main window under its own id: with one shared id a second box
// would replace the first one's hook, and destroying either would remove both.
UINT_PTR TDriveBox::HookId() const { return reinterpret_cast<UINT_PTR>(this); }

// The hook holds a bare pointer to this box, so it must go before the box does; the main window
// may outlive it. IsWindow covers the opposite order, where the main window has already been
// destroyed.
TDriveBox::~TDriveBox() {
  if (hooked_ && IsWindow(hooked_)) RemoveWindowSubclass(hooked_, MainWindowHook, HookId());
}

void TDriveBox::SetDirList(TFolderList* list) { TDriveBoxLogic::SetDirList(list); }

TFolderList* TDriveBox::DirList() const {
  return static_cast<TFolderList*>(TDriveBoxLogic::DirList());
}

// CBS_HASSTRINGS makes the box keep its own copy of each text. Without it, CB_ADDSTRING would
// store the text pointer as the item data, which ItemAdded then overwrites.
void TDriveBox::CreateParamsFor(CreateParams& p) {
  p.ClassName = "COMBOBOX";
  p.Style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

void TDriveBox::HandleCreated() {
  AdjustItemHeight();
  // The device-change broadcast reaches top-level windows only: watch the main one.
  ui::Form* main = ui::Application::Instance().MainForm();
  // Without a main form that has a window, the top-level window above this box is hooked instead.
  hooked_ = main && main->HandleAllocated() ? main->Handle() : GetAncestor(hwnd_, GA_ROOT);
  SetWindowSubclass(hooked_, MainWindowHook, HookId(), reinterpret_cast<DWORD_PTR>(this));
  WindowCreated();
}

// The message is passed on in every case, so other hooks and the main window still see it.
LRESULT CALLBACK TDriveBox::MainWindowHook(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR self) {
  if (msg == WM_DEVICECHANGE)
    ui::Guarded([&] { reinterpret_cast<TDriveBox*>(self)->DeviceChangeHook(msg, wp, lp); });
  return DefSubclassProc(h, msg, wp, lp);
}

// Before the window exists only the height is recorded; HandleCreated calls this again. Index -1
// sets the closed box's field, index 0 the rows of the drop-down. With a bounds height of 22 and
// items of 16, the window becomes 22 + 128 + 2 = 152 high, while bounds_ stays at 22.
void TDriveBox::AdjustItemHeight() {
  itemHeight_ = DriveItemHeight(FontLineHeight(FontHandle()));
  if (!hwnd_) return;
  SendMessageA(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
  SendMessageA(hwnd_, CB_SETITEMHEIGHT, 0, itemHeight_);
  // The window's height covers the drop-down too: room for eight drives.
  SetWindowPos(hwnd_, nullptr, 0, 0, bounds_.Width, bounds_.Height + 8 * itemHeight_ + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TDriveBox::ItemHeight() const { return itemHeight_; }

void TDriveBox::SetFont(const ui::Font& f) {
  ui::Control::SetFont(f);
  AdjustItemHeight();
  // What a re-made window would do: fill the items and select the drive again.
  if (hwnd_) WindowCreated();
}

void TDriveBox::SetColor(ui::Color c) {
  FreeDriveImages();
  ui::Control::SetColor(c);
}

COLORREF TDriveBox::BackgroundColor() const { return ui::ResolveColor(EffectiveColor()); }

// A choice made by the user changes the window's selection first, so the window is asked; it
// answers -1 when nothing is selected.
int TDriveBox::ItemIndex() const {
  if (!hwnd_) return TDriveBoxLogic::ItemIndex();
  return static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so selecting from code does not run Click through Notify.
void TDriveBox::SetItemIndex(int index) {
  TDriveBoxLogic::SetItemIndex(index);
  if (hwnd_) SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TDriveBox::ItemsCleared() {
  if (hwnd_) SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
}

void TDriveBox::ItemAdded(const TDriveItem& item) {
  if (!hwnd_) return;
  LRESULT at = SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.Text.c_str()));
  SendMessageA(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(at), item.Data);
}

bool TDriveBox::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SYSCOLORCHANGE) {
    FreeDriveImages();
    Invalidate();
  }
  return ui::Control::WndProc(msg, wp, lp, result);
}

namespace {

// One owner-drawn item of the box or the list: colours for its state, the
// drawing (guarded), and the focus rectangle.
template <class Draw>
void DrawOwnerItem(const DRAWITEMSTRUCT& d, COLORREF background, Draw draw) {
  const bool selected = d.itemState & ODS_SELECTED;
  TItemColours colours(d.hDC, selected, background);
  // An empty control can ask for its focus to be drawn with item number -1, which the cast hands
  // to draw as a negative index.
  ui::Guarded([&] { draw(d.hDC, static_cast<int>(d.itemID), d.rcItem, selected); });
  if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
}

}  // namespace

bool TDriveBox::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wp) == CBN_SELCHANGE) {
    ui::Guarded([this] { Click(); });
    result = 0;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    DrawOwnerItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp), BackgroundColor(),
                  [this](HDC dc, int index, const RECT& r, bool selected) {
                    DrawItem(dc, index, r, selected);
                  });
    result = TRUE;
    return true;
  }
  return ui::Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- TFolderList

TFolderList::TFolderList() {
  color_ = ui::clWindow;
  parentColor_ = false;
  bounds_.Width = 145;
}

TFolderList::~TFolderList() = default;

TDriveBox* TFolderList::LinkedBox() const { return static_cast<TDriveBox*>(LinkedDriveBox); }

// LBS_NOTIFY is what makes the list report the clicks and double clicks that Notify handles;
// LBS_NOINTEGRALHEIGHT keeps the height as given instead of cutting it to whole rows.
void TFolderList::CreateParamsFor(CreateParams& p) {
  p.ClassName = "LISTBOX";
  p.Style |= WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
             LBS_NOINTEGRALHEIGHT;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TFolderList::HandleCreated() {
  AdjustItemHeight();
  FillFolderList();
}

void TFolderList::AdjustItemHeight() {
  itemHeight_ = FolderItemHeight(FontLineHeight(FontHandle()));
  if (hwnd_) SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, itemHeight_);
}

void TFolderList::SetFont(const ui::Font& f) {
  ui::Control::SetFont(f);
  AdjustItemHeight();
}

// The colour is stored before the images are built, so BackgroundColor already gives the new one
// during the build.
void TFolderList::SetColor(ui::Color c) {
  ui::Control::SetColor(c);
  BuildFolderImages();
}

COLORREF TFolderList::BackgroundColor() const { return ui::ResolveColor(EffectiveColor()); }

// The label shows the current folder at once, without waiting for the next change; null detaches
// it.
void TFolderList::SetDirLabel(ui::Label* label) {
  dirLabel_ = label;
  UpdateDirLabel();
}

void TFolderList::UpdateDirLabel() {
  if (dirLabel_) dirLabel_->SetCaption(CurrentFolder);
}

int TFolderList::ItemIndex() const {
  if (!hwnd_) return TFolderListLogic::ItemIndex();
  return static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0));
}

void TFolderList::SetItemIndex(int row) {
  TFolderListLogic::SetItemIndex(row);
  if (hwnd_) SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// Stops painting while rows change; each call needs an EndRowUpdate after it, or the list stays
// frozen.
void TFolderList::BeginRowUpdate() {
  if (hwnd_) SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
}

void TFolderList::EndRowUpdate() {
  if (!hwnd_) return;
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  // Turning redraw on again paints nothing by itself, so the whole list is invalidated.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TFolderList::RowsCleared() {
  if (hwnd_) SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
}

void TFolderList::RowAdded(const TFolderRow& row) {
  if (!hwnd_) return;
  LRESULT at = SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.Text.c_str()));
  SendMessageA(hwnd_, LB_SETITEMDATA, static_cast<WPARAM>(at), row.Kind);
}

bool TFolderList::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Enter opens the row instead of pressing the dialog's default button.
      if (lp && reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN && wp == VK_RETURN) {
        // The default answer is kept beside the flag, so the keys the list box already claims,
        // such as the arrows, still reach it. The Return key then arrives as WM_CHAR below.
        result = DLGC_WANTMESSAGE | CallDefault(msg, wp, lp);
        return true;
      }
      break;
    case WM_CHAR:
      if (wp == VK_RETURN) {
        ui::Guarded([this] { OpenSelectedItem(); });
        result = 0;
        return true;
      }
      break;
    case WM_SYSCOLORCHANGE:
      BuildFolderImages();
      Invalidate();
      break;
  }
  return ui::Control::WndProc(msg, wp, lp, result);
}

bool TFolderList::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wp) == LBN_DBLCLK) {
    // The handler runs before the row is opened, so it still sees the folder shown until then; an
    // exception from it skips the opening.
    ui::Guarded([this] {
      if (OnDblClick) OnDblClick();
      OpenSelectedItem();
    });
    result = 0;
    return true;
  }
  // A single click or an arrow key only moves the selection; the folder opens on Enter or a double
  // click.
  if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) {
    if (OnClick) ui::Guarded(OnClick);
    result = 0;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    DrawOwnerItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp), BackgroundColor(),
                  [this](HDC dc, int index, const RECT& r, bool selected) {
                    DrawRow(dc, index, r, selected);
                  });
    result = TRUE;
    return true;
  }
  return ui::Control::Notify(msg, wp, lp, result);
}
