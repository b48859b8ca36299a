/*
 * Shows a drop-down of drives and a list of folders as owner-drawn controls that can be linked.
 * Each control leaves the choice of drives, folders and rows to its logic_ object: user input goes
 * there from Notify or WndProc, and methods such as ItemAdded, RowAdded and SelectionShown put
 * content into the window. Painting reads the texts back from the logic and takes pictures from a
 * cache made for one background colour and one resolution. A change of either therefore has to
 * discard or rebuild that cache; the box does so lazily at the next draw, the list at once.
 */
#include "FolderCtrls.h"

#include <algorithm>

namespace {

// Paints an owner-drawn item: selected rows in the highlight colours.
class TItemColours {
 public:
  // The members are initialized in the order they are declared, so the brush exists before it is
  // selected; the old values are kept for the destructor.
  TItemColours(HDC dc, bool selected, COLORREF background)
      : dc_(dc),
        brush_(CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : background)),
        oldBrush_(SelectObject(dc, brush_)),
        oldText_(SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT))),
        oldMode_(SetBkMode(dc, TRANSPARENT)) {}
  ~TItemColours() {
    // The old brush goes back first, because a brush still selected into a device context cannot
    // be deleted.
    SelectObject(dc_, oldBrush_);
    DeleteObject(brush_);
    SetTextColor(dc_, oldText_);
    SetBkMode(dc_, oldMode_);
  }
  TItemColours(const TItemColours&) = delete;
  TItemColours& operator=(const TItemColours&) = delete;

 private:
  HDC dc_;
  HBRUSH brush_;
  HGDIOBJ oldBrush_;
  COLORREF oldText_;
  int oldMode_;
};

// One owner-drawn item of the box or the list: colours for its state, the
// drawing (guarded), and the focus rectangle.
template <class Draw>
void DrawOwnerItem(const DRAWITEMSTRUCT& d, COLORREF background, Draw draw) {
  const bool selected = d.itemState & ODS_SELECTED;
  TItemColours colours(d.hDC, selected, background);
  // An exception from the drawing ends at the error report, and the colours are still restored
  // when this function returns.
  ui::Guarded([&] { draw(d.hDC, static_cast<int>(d.itemID), d.rcItem, selected); });
  // Drawn last, since the drawing fills the whole item and would cover the rectangle.
  if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

// Fills an item with the brush already chosen, draws its picture at its indent,
// vertically centred, and its text a gap after it. An item without a picture
// keeps a place as wide as one (pictures are made at the control's resolution).
void DrawPictureAndText(HDC dc, const RECT& rect, HBITMAP image, int indent, int gap, int place,
                        const std::string& text) {
  FillRect(dc, &rect, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  int width = place;
  if (image) {
    const SIZE size = BitmapSize(image);
    width = size.cx;
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, image);
    // The picture is centred by its own height: in a row from 20 to 38, a 16-pixel picture starts
    // at (20 + 38 - 16) / 2 = 21.
    BitBlt(dc, rect.left + indent, (rect.top + rect.bottom - size.cy) / 2, size.cx, size.cy, from,
           0, 0, SRCCOPY);
    // The bitmap must leave this context, as it can be selected into only one at a time and is
    // needed again at the next paint.
    SelectObject(from, old);
    DeleteDC(from);
  }
  RECT r = rect;
  // With indent 4, picture 16 and gap 4, the text starts 24 pixels from the left of the row.
  r.left = rect.left + width + indent + gap;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace

// Measures on a screen context, so it works before the control has a window. The result is in
// pixels and leaves out external leading.
int FontLineHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// ---------------------------------------------------------------- TDriveBox

TDriveBox::TDriveBox() {
  color_ = ui::clWindow;
  parentColor_ = false;
}

// Each box hooks the main window under its own id: with one shared id a second box
// would replace the first one's hook, and destroying either would remove both.
UINT_PTR TDriveBox::HookId() const { return reinterpret_cast<UINT_PTR>(this); }

TDriveBox::~TDriveBox() {
  // The hook holds a bare pointer to this box, so it must not outlive it. The hooked window may
  // already be gone, hence the IsWindow test.
  if (hooked_ && IsWindow(hooked_)) RemoveWindowSubclass(hooked_, MainWindowHook, HookId());
}

void TDriveBox::SetDirList(TFolderList* list) { logic_.SetDirList(list ? &list->Logic() : nullptr); }

void TDriveBox::CreateParamsFor(CreateParams& p) {
  ui::ComboBox::CreateParamsFor(p);
  // The combo box keeps the strings itself although their painting is done in DrawItem.
  p.Style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

void TDriveBox::HandleCreated() {
  AdjustItemHeight();
  // The device-change broadcast reaches top-level windows only: watch the main one.
  ui::Form* main = ui::Application::Instance().MainForm();
  // Without a main form window yet, the top-level window holding the box is hooked instead.
  hooked_ = main && main->HandleAllocated() ? main->Handle() : GetAncestor(hwnd_, GA_ROOT);
  SetWindowSubclass(hooked_, MainWindowHook, HookId(), reinterpret_cast<DWORD_PTR>(this));
  logic_.Start();
}

LRESULT CALLBACK TDriveBox::MainWindowHook(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR self) {
  if (msg == WM_DEVICECHANGE)
    ui::Guarded([&] { reinterpret_cast<TDriveBox*>(self)->logic_.DeviceChanged(msg, wp, lp); });
  // The message is passed on in every case, so the window and other hooks on it still see it.
  return DefSubclassProc(h, msg, wp, lp);
}

void TDriveBox::AdjustItemHeight() {
  // Never lower than a picture at the control's resolution.
  itemHeight_ = std::max(DriveItemHeight(FontLineHeight(FontHandle())), Scaled(16));
  // Before the window exists only the height is remembered; HandleCreated calls this again to
  // apply it.
  if (!hwnd_) return;
  // Index -1 is the selection field, index 0 stands for the rows of the list.
  SetItemHeight(-1, itemHeight_);
  SetItemHeight(0, itemHeight_);
  // The window's height covers the drop-down too: room for eight drives.
  SetWindowPos(hwnd_, nullptr, 0, 0, Scaled(bounds_.Width),
               Scaled(bounds_.Height) + 8 * itemHeight_ + Scaled(2),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDriveBox::DpiChanged(int) {
  // The pictures were made for the old resolution; DrawItem makes new ones when a drive is next
  // painted.
  FreeDriveImages();
  AdjustItemHeight();
}

void TDriveBox::SetFont(const ui::Font& f) {
  // The font has to be set first, because the item height is measured from it.
  ui::Control::SetFont(f);
  AdjustItemHeight();
  // What a re-made window would do: fill the items and select the drive again.
  if (hwnd_) logic_.Start();
}

void TDriveBox::FreeDriveImages() {
  // The bits must be cleared together with the pictures, or DrawItem would go on using freed ones.
  imagesKnown_ = 0;
  for (TImagePair& pair : images_) pair.Free();
}

void TDriveBox::SetColor(ui::Color c) {
  FreeDriveImages();
  ui::Control::SetColor(c);
}

COLORREF TDriveBox::BackgroundColor() const { return ui::ResolveColor(EffectiveColor()); }

// A new list of drives may hold other kinds of drive under the same letters.
void TDriveBox::ItemsCleared() {
  FreeDriveImages();
  ResetContent();
}

void TDriveBox::ItemAdded(const TDriveItem& item) { AddItem(item.Text, item.Data); }

void TDriveBox::SelectionShown(int index) {
  if (GetCurSel() != index) SetCurSel(index);
}

void TDriveBox::DrawItem(HDC dc, int index, const RECT& rect, bool selected) {
  const auto& items = logic_.Items();
  // An empty selection field is painted with item -1; it gets the background only.
  if (index < 0 || index >= static_cast<int>(items.size())) {
    FillRect(dc, &rect, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
    return;
  }
  const std::string text = logic_.ItemText(index);
  // Data is the drive's number from a: 2 stands for 'c' and for bit 4 (1 << 2) in imagesKnown_.
  const int n = items[index].Data;
  if (!(imagesKnown_ & (1u << n))) {
    // Marked before the attempt, so a drive whose picture cannot be made is not tried again at
    // each paint.
    imagesKnown_ |= 1u << n;
    const char letter = static_cast<char>('a' + n);
    BuildImagePair(images_[n], ShellDriveIcon(letter),
                   DriveBitmapName(GetDriveTypeA(DriveRoot(letter).c_str())), BackgroundColor(),
                   Scaled(16));
  }
  // Each pair holds the normal picture at 0 and the one for a selected row at 1.
  DrawPictureAndText(dc, rect, images_[n].Image[selected ? 1 : 0], Scaled(4), Scaled(4),
                     Scaled(16), text);
}

bool TDriveBox::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SYSCOLORCHANGE) {
    // The pictures contain the background colour, which may be a system colour that has just
    // changed.
    FreeDriveImages();
    Invalidate();
  }
  return ui::Control::WndProc(msg, wp, lp, result);
}

bool TDriveBox::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wp) == CBN_SELCHANGE) {
    ui::Guarded([this] {
      // The handler runs before the logic takes the new drive. Both share one guard, so an
      // exception from the handler leaves the drive unchosen.
      if (OnClick) OnClick();
      logic_.ChooseItem(GetCurSel());
    });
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
  BuildFolderImages();
}

TFolderList::~TFolderList() = default;

void TFolderList::CreateParamsFor(CreateParams& p) {
  ui::ListBox::CreateParamsFor(p);
  // LBS_NOINTEGRALHEIGHT keeps the height as given; otherwise the list box would shrink to a whole
  // number of rows.
  p.Style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
}

void TFolderList::HandleCreated() {
  // Made before the window, perhaps at another resolution than its form's.
  if (imagesDpi_ != Dpi()) BuildFolderImages();
  AdjustItemHeight();
  logic_.FillFolderList();
}

void TFolderList::AdjustItemHeight() {
  itemHeight_ = std::max(FolderItemHeight(FontLineHeight(FontHandle())), Scaled(16));
  SetItemHeight(itemHeight_);
}

void TFolderList::DpiChanged(int) {
  BuildFolderImages();
  AdjustItemHeight();
}

void TFolderList::SetFont(const ui::Font& f) {
  ui::Control::SetFont(f);
  AdjustItemHeight();
}

void TFolderList::BuildFolderImages() {
  for (TImagePair& pair : images_) pair.Free();
  // Remembered so that HandleCreated can tell whether pictures made before the window fit its
  // resolution.
  imagesDpi_ = Dpi();
  // The kinds index images_ directly, so they must stay consecutive from ikSubfolder to ikCurrent.
  for (int kind = ikSubfolder; kind <= ikCurrent; ++kind)
    BuildImagePair(images_[kind], ShellFolderIcon(kind != ikSubfolder),
                   FolderBitmapName(TFolderItemKind(kind)), BackgroundColor(), Scaled(16));
}

void TFolderList::SetColor(ui::Color c) {
  // The colour is set first because the rebuild reads it straight away through BackgroundColor.
  ui::Control::SetColor(c);
  BuildFolderImages();
}

COLORREF TFolderList::BackgroundColor() const { return ui::ResolveColor(EffectiveColor()); }

void TFolderList::SetDirLabel(ui::Label* label) {
  // Only the pointer is kept: the label must outlive the list or be replaced here, null meaning no
  // label. A new label shows the current folder at once.
  dirLabel_ = label;
  FolderChanged();
}

void TFolderList::FolderChanged() {
  if (dirLabel_) dirLabel_->SetCaption(logic_.CurrentFolder());
}

void TFolderList::RowsReplacing() {
  // Drawing stops before the old rows go, so the list does not flicker empty; a matching EndUpdate
  // is needed once the new rows are in.
  BeginUpdate();
  ResetContent();
}

void TFolderList::RowAdded(const TFolderRow& row) { AddItem(row.Text, row.Kind); }

void TFolderList::SelectionShown(int row) {
  if (GetCurSel() != row) SetCurSel(row);
}

void TFolderList::TakeSelection() {
  // Brings the logic level with the row selected on screen; callers do this before
  // OpenSelectedItem, which works on the logic's selection.
  if (hwnd_) logic_.SelectRow(GetCurSel());
}

void TFolderList::DrawRow(HDC dc, int row, const RECT& rect, bool selected) {
  const auto& rows = logic_.Rows();
  if (row < 0 || row >= static_cast<int>(rows.size())) {
    FillRect(dc, &rect, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
    return;
  }
  const TFolderRow& item = rows[row];
  HBITMAP image = images_[item.Kind].Image[selected ? 1 : 0];
  // Sub-folders sit one step below the current folder's row.
  int indent = row * 4 + 4;
  // Path rows step in by their number: row 2 gets 2 * 4 + 4 = 12 units. Sub-folders with a picture
  // share one indent whatever their row, 16 units at a depth of 3.
  if (image && item.Kind == ikSubfolder) indent = FolderDepth(logic_.CurrentFolder()) * 4 + 4;
  DrawPictureAndText(dc, rect, image, Scaled(indent), Scaled(4), Scaled(16), item.Text);
}

bool TFolderList::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Enter opens the row instead of pressing the dialog's default button.
      if (ui::AsksAboutEnter(lp)) {
        // The default answer is kept in the result, so the list still gets its arrow keys.
        result = DLGC_WANTMESSAGE | CallDefault(msg, wp, lp);
        return true;
      }
      break;
    case WM_CHAR:
      // The Enter claimed in WM_GETDLGCODE arrives here as a character and goes no further.
      if (wp == VK_RETURN) {
        ui::Guarded([this] {
          TakeSelection();
          logic_.OpenSelectedItem();
        });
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
    ui::Guarded([this] {
      TakeSelection();
      // The handler runs while the old folder is still current; if it throws, the row is not
      // opened.
      if (OnDblClick) OnDblClick();
      logic_.OpenSelectedItem();
    });
    result = 0;
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) {
    // The logic is updated first, so OnClick already finds the new row there.
    TakeSelection();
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
