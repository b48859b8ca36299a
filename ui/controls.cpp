// The controls of controls.h.
#include "controls.h"

#include <cstring>
#include <set>

namespace ui {

namespace {
// WM_COMMAND carries the notification code in the high word of wParam and the control's id in the
// low word.
int Code(WPARAM wp) { return HIWORD(wp); }
}  // namespace

// ---------------------------------------------------------------- Panel

// Tab walks into a container once it holds a tab stop (Control::Create).
void Panel::CreateParamsFor(CreateParams& p) { p.Style |= WS_CLIPCHILDREN; }

void Panel::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  if (bevel_) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (caption_.empty()) return;
  HGDIOBJ old = SelectObject(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, PaintColors(EffectiveColor(), font_.FontColor).Text);
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  fmt |= captionAlign_ == CaptionAlign::Center  ? DT_CENTER
         : captionAlign_ == CaptionAlign::Right ? DT_RIGHT
                                                : DT_LEFT;
  DrawTextA(dc, caption_.c_str(), -1, &r, fmt);
  SelectObject(dc, old);
}

// ---------------------------------------------------------------- Label

void Label::SetWordWrap(bool w) {
  wordWrap_ = w;
  if (hwnd_) {
    // The static type is a number in the low bits, not a set of flags, so the old one has to be
    // cleared first. Adding SS_RIGHT (2) to SS_LEFTNOWORDWRAP (0x0C) would give 0x0E, which is
    // SS_BITMAP.
    LONG_PTR s = GetWindowLongPtrA(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
    SetWindowLongPtrA(hwnd_, GWL_STYLE,
                      s | (w || ssAlign_ != SS_LEFT ? ssAlign_ : SS_LEFTNOWORDWRAP));
    Invalidate();
  }
}

void Label::CreateParamsFor(CreateParams& p) {
  p.ClassName = "STATIC";
  p.Style |= SS_NOPREFIX | SS_NOTIFY;
  // Centred and right-aligned statics wrap in any case, so wordWrap_ makes a difference only at
  // the left. SetWordWrap makes the same choice for a window that exists; the two must stay in
  // step.
  p.Style |= (wordWrap_ || ssAlign_ != SS_LEFT) ? ssAlign_ : SS_LEFTNOWORDWRAP;
}

void Label::SetCaption(const std::string& text) {
  Control::SetCaption(text);
  if (transparent_ && hwnd_ && parent_ && parent_->Handle()) {
    // A transparent label leaves its old text behind unless the parent repaints.
    RECT r{Scaled(bounds_.Left), Scaled(bounds_.Top), Scaled(bounds_.Left + bounds_.Width),
           Scaled(bounds_.Top + bounds_.Height)};
    // The rectangle is in the parent's client pixels, while bounds_ is kept unscaled. TRUE has the
    // parent erase its background there, which is what removes the old letters.
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

bool Label::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND) {
    if (Code(wp) == STN_CLICKED) DoClick();
    return false;
  }
  if (msg == WM_CTLCOLORSTATIC && transparent_) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, PaintColors(EffectiveColor(), font_.FontColor).Text);
    // The parent's colour: a null brush would leave stale pixels under a
    // clip-children parent.
    result = reinterpret_cast<LRESULT>(BackBrush());
    return true;
  }
  return Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- Shape

void Shape::CreateParamsFor(CreateParams&) {}

void Shape::PaintGraphic(HDC dc, const RECT& r) {
  if (!clear_) {
    GdiObject<HBRUSH> b(CreateSolidBrush(PaintColors(brushColor_, clWindowText).Back));
    FillRect(dc, &r, b.get());
  }
  if (penWidth_ > 0) {
    GdiObject<HBRUSH> pen(CreateSolidBrush(LineColor(penColor_)));
    for (int i = 0, n = Scaled(penWidth_); i < n; ++i) {
      RECT e{r.left + i, r.top + i, r.right - i, r.bottom - i};
      FrameRect(dc, &e, pen.get());
    }
  }
}

// ---------------------------------------------------------------- Bevel

void Bevel::CreateParamsFor(CreateParams&) {}

void Bevel::PaintGraphic(HDC dc, const RECT& place) {
  RECT r = place;
  COLORREF dark = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  if (!lowered_) std::swap(dark, light);
  auto line = [&](int x1, int y1, int x2, int y2, COLORREF c) {
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, c));
    HGDIOBJ old = SelectObject(dc, pen.get());
    MoveToEx(dc, r.left + x1, r.top + y1, nullptr);
    LineTo(dc, r.left + x2, r.top + y2);
    SelectObject(dc, old);
  };
  int w = r.right - r.left, h = r.bottom - r.top;
  switch (kind_) {
    case Kind::TopLine:
      line(0, 0, w, 0, dark);
      line(0, 1, w, 1, light);
      break;
    case Kind::BottomLine:
      line(0, h - 2, w, h - 2, dark);
      line(0, h - 1, w, h - 1, light);
      break;
    case Kind::LeftLine:
      line(0, 0, 0, h, dark);
      line(1, 0, 1, h, light);
      break;
    case Kind::RightLine:
      line(w - 2, 0, w - 2, h, dark);
      line(w - 1, 0, w - 1, h, light);
      break;
    case Kind::Box:
      DrawEdge(dc, &r, lowered_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      break;
    case Kind::Frame:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      break;
  }
}

// ---------------------------------------------------------------- Image

Image::~Image() {
  // The icon is a plain handle taken over by SetIcon, so it has to be destroyed by hand; the
  // bitmap is held by bitmap_.
  if (icon_) DestroyIcon(icon_);
}

void Image::CreateParamsFor(CreateParams&) {}

bool Image::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONUP:
      // clickedByKey_ is true only while DoClick runs for a key, so a click handler can tell the
      // keyboard from the mouse.
      clickedByKey_ = false;
      DoClick();
      break;
    case WM_GETDLGCODE:
      // Space and Enter press a focused picture; Tab and Esc stay the dialog's.
      result = DLGC_WANTCHARS | (AsksAboutEnter(lp) ? DLGC_WANTMESSAGE : 0);
      return true;
    case WM_KEYDOWN:
      if (wp == VK_SPACE || wp == VK_RETURN) {
        // Bit 30 of lParam says the key was already down. Holding Space therefore clicks once, and
        // the repeats are still swallowed below.
        if (!(lp & 0x40000000)) {  // not a repeat
          clickedByKey_ = true;
          DoClick();
          clickedByKey_ = false;
        }
        result = 0;
        return true;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Paint draws the focus rectangle by asking GetFocus, so each change of focus needs a
      // repaint.
      Invalidate();
      break;
  }
  return Control::WndProc(msg, wp, lp, result);
}

// pictureName_ follows the last attempt: a failed load empties it, while the picture shown before
// stays. The bitmap and the icon are held apart, so loading one does not remove the other.
bool Image::LoadBitmap(const std::string& resourceName) {
  HBITMAP b = LoadBitmapResource(resourceName);
  if (b) SetBitmap(b);
  pictureName_ = b ? resourceName : "";
  return b != nullptr;
}

// Without a module the icon comes from the application's resource module. It is asked for at the
// scaled width of the control, or a scaled 32 when no width is set. It is loaded without
// LR_SHARED, so it is this object's to destroy.
bool Image::LoadIcon(const std::string& resourceName, HINSTANCE module) {
  if (!module) module = Application::Instance().ResourceModule();
  int size = Scaled(bounds_.Width > 0 ? bounds_.Width : 32);
  HICON i = static_cast<HICON>(LoadImageA(module, resourceName.c_str(), IMAGE_ICON, size, size, 0));
  if (i) SetIcon(i);
  pictureName_ = i ? resourceName : "";
  return i != nullptr;
}

// Takes a whole BMP file in memory: file header, info header, then the pixels at bfOffBits. Each
// refusal returns false before SetBitmap, so the picture shown before stays.
bool Image::LoadFromMemory(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (!data || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bytes, sizeof fh);
  // 0x4D42 is "BM" read as a little-endian word. The pixels must start inside the data and after
  // the file header plus at least 12 bytes, that is at 26 or later.
  if (fh.bfType != 0x4D42 || fh.bfOffBits >= size || fh.bfOffBits < sizeof fh + 12) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes + sizeof fh);
  // The fields below are those of BITMAPINFOHEADER; the older, shorter core header lays them out
  // differently and is refused.
  if (info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  LONG w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
  if (w <= 0 || h == 0) return false;
  // Rows are padded to a multiple of four bytes. At 5 pixels of 24 bits: 120 bits, plus 31 is 151,
  // divided by 32 is 4, times 4 is 16 bytes, of which 15 hold pixels.
  size_t stride = ((static_cast<size_t>(w) * info->bmiHeader.biBitCount + 31) / 32) * 4;
  // A negative height marks a bitmap stored from the top row down; its size counts without the
  // sign.
  size_t need = stride * static_cast<size_t>(h < 0 ? -h : h);
  // The size follows from width and height only for uncompressed pixels, so the comparison is
  // limited to BI_RGB.
  if (info->bmiHeader.biCompression == BI_RGB && size - fh.bfOffBits < need) return false;
  HDC screen = GetDC(nullptr);
  // The result is a bitmap in the screen's format with its own copy of the pixels, so the caller
  // may release the data afterwards.
  HBITMAP b = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bytes + fh.bfOffBits, info,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (b) SetBitmap(b);
  return b != nullptr;
}

// Takes over the handle, so the caller must not delete it. The bitmap held before is given up.
void Image::SetBitmap(HBITMAP owned) {
  bitmap_.reset(owned);
  Invalidate();
}

void Image::SetIcon(HICON owned) {
  if (icon_) DestroyIcon(icon_);
  icon_ = owned;
  Invalidate();
}

// The size before scaling: a bitmap's own pixels, which win when both are set, or a fixed 32 by 32
// for an icon. With neither it is 0 by 0.
SIZE Image::PictureSize() const {
  if (bitmap_) {
    BITMAP bm{};
    GetObject(bitmap_.get(), sizeof bm, &bm);
    return {bm.bmWidth, bm.bmHeight};
  }
  if (icon_) return {32, 32};
  return {0, 0};
}

void Image::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  SIZE s = PictureSize();  // drawn at the form's resolution
  // Stretching takes the client area as the size, which makes both centring offsets 0. Otherwise a
  // 100-pixel picture at scale 1 in a 200-pixel client area starts at (200 - 100) / 2 = 50 when
  // centred, and at 0 when not.
  int w = stretch_ ? r.right : Scaled(s.cx), h = stretch_ ? r.bottom : Scaled(s.cy);
  int x = center_ ? (r.right - w) / 2 : 0, y = center_ ? (r.bottom - h) / 2 : 0;
  if (bitmap_) DrawPicture(dc, bitmap_.get(), x, y, w, h, transparent_);
  if (icon_)
    DrawIconEx(dc, x, y, icon_, stretch_ ? w : r.right, stretch_ ? h : r.bottom, 0, nullptr,
               DI_NORMAL);
  if (GetFocus() == hwnd_) DrawFocusRect(dc, &r);
}

// ---------------------------------------------------------------- Button

void Button::CreateParamsFor(CreateParams& p) {
  p.ClassName = "BUTTON";
  p.Style |= WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

// SetDefault and SetCancel called before the window exists only note the flag. They run again here
// to reach the window and the form.
void Button::HandleCreated() {
  if (default_) SetDefault(true);
  if (cancel_) SetCancel(true);
}

void Button::SetDefault(bool d) {
  default_ = d;
  if (!hwnd_) return;
  SendMessageA(hwnd_, BM_SETSTYLE, d ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  if (Form* f = ParentForm()) f->SetDefaultControl(this, d);
}

void Button::SetCancel(bool c) {
  cancel_ = c;
  if (!hwnd_) return;
  if (Form* f = ParentForm()) f->SetCancelControl(c ? this : nullptr);
}

// Goes through the button itself, so BN_CLICKED comes back to Notify and a click from code takes
// the same path as one by the user, modal result included. Without a window nothing happens.
void Button::Click() {
  if (hwnd_) SendMessageA(hwnd_, BM_CLICK, 0, 0);
}

// As in a dialog: the focused push button carries the default frame and Enter
// presses it; when the focus leaves for another kind of control, the form's
// default button gets its frame back.
bool Button::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    Form* f = ParentForm();
    // Stays null when this button is itself the form's default, as there is then no other frame to
    // take away or give back.
    Button* formDefault = nullptr;
    if (f && f->DefaultControl() != this) formDefault = dynamic_cast<Button*>(f->DefaultControl());
    if (msg == WM_SETFOCUS) {
      SendMessageA(hwnd_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      if (formDefault && formDefault->hwnd_)
        SendMessageA(formDefault->hwnd_, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    } else {
      HWND to = reinterpret_cast<HWND>(wp);
      // For WM_KILLFOCUS wParam is the window gaining the focus. If that is a Button, it takes the
      // frame in its own WM_SETFOCUS, so the form's default stays plain. From a focused Cancel to
      // an edit, next is null: Cancel loses the frame and a default OK regains it.
      Button* next = dynamic_cast<Button*>(FromHandle(to));
      if (!default_) SendMessageA(hwnd_, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (!next && formDefault && formDefault->hwnd_)
        SendMessageA(formDefault->hwnd_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
  }
  return Control::WndProc(msg, wp, lp, result);
}

bool Button::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && Code(wp) == BN_CLICKED) {
    DoClick();
    // Read after DoClick, so a handler that changes modalResult_ decides what the form gets;
    // mrNone gives it nothing.
    if (modalResult_ != mrNone)
      if (Form* f = ParentForm()) f->SetModalResult(modalResult_);
    result = 0;
    return true;
  }
  return Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- FlatButton

void FlatButton::CreateParamsFor(CreateParams& p) {
  p.ClassName = "BUTTON";
  // BS_OWNERDRAW makes the system draw nothing and send WM_DRAWITEM to the parent instead; Notify
  // does the painting.
  p.Style |= WS_TABSTOP | BS_OWNERDRAW;
}

bool FlatButton::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Space presses it as any button; Enter too, as it presses a focused push button.
  if (msg == WM_GETDLGCODE) {
    result = CallDefault(msg, wp, lp) | (AsksAboutEnter(lp) ? DLGC_WANTMESSAGE : 0);
    return true;
  }
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    // Bit 30 marks a repeat: a held Enter presses once, and the repeats are swallowed.
    if (!(lp & 0x40000000)) Click();
    result = 0;
    return true;
  }
  return Control::WndProc(msg, wp, lp, result);
}

void FlatButton::HandleCreated() {
  // A button with only a glyph gets its hint as window text, which gives assistive programs a name
  // to read. caption_ stays empty, and the painting goes by caption_, so the hint never appears on
  // the face.
  if (caption_.empty() && !hint_.empty()) SetWindowTextA(hwnd_, hint_.c_str());
}

void FlatButton::SetHint(const std::string& hint) {
  Control::SetHint(hint);
  if (hwnd_ && caption_.empty()) SetWindowTextA(hwnd_, hint.c_str());
}

void FlatButton::SetGlyph(HBITMAP owned) {
  glyph_.reset(owned);
  Invalidate();
}

void FlatButton::Click() {
  if (hwnd_) SendMessageA(hwnd_, BM_CLICK, 0, 0);
}

bool FlatButton::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && Code(wp) == BN_CLICKED) {
    PopupMenu::TakeArrow();
    DoClick();
    // Left or Right in the menu it popped up goes on to the next menu of the bar.
    if (const int arrow = PopupMenu::TakeArrow())
      if (Form* f = ParentForm()) f->MenuArrow(this, arrow);
    result = 0;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    FillRect(dc, &r, BackBrush());
    int shift = (dis->itemState & ODS_SELECTED) ? 1 : 0;
    if (glyph_) {
      BITMAP bm{};
      GetObject(glyph_.get(), sizeof bm, &bm);
      const int w = Scaled(bm.bmWidth), h = Scaled(bm.bmHeight);
      int x = (r.right - r.left - w) / 2 + shift, y = (r.bottom - r.top - h) / 2 + shift;
      DrawPicture(dc, glyph_.get(), x, y, w, h, true);
    }
    if (!caption_.empty()) {
      HGDIOBJ old = SelectObject(dc, FontHandle());
      SetBkMode(dc, TRANSPARENT);
      const Colors colors = PaintColors(EffectiveColor(), font_.FontColor);
      SetTextColor(dc, enabled_                ? colors.Text
                       : HighContrast() ? GetSysColor(COLOR_GRAYTEXT)
                                        : ResolveColor(clGray));
      RECT t = r;
      OffsetRect(&t, shift, shift);
      DrawTextA(dc, caption_.c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
      SelectObject(dc, old);
    }
    if (dis->itemState & ODS_SELECTED) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    if (dis->itemState & ODS_FOCUS) {
      RECT f = r;
      InflateRect(&f, -1, -1);
      DrawFocusRect(dc, &f);
    }
    result = TRUE;
    return true;
  }
  return Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- Edit, Memo

void Edit::CreateParamsFor(CreateParams& p) {
  p.ClassName = "EDIT";
  p.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void Edit::HandleCreated() {
  // A limit of 0 means the control's own maximum. The limit holds for what the user enters, not
  // for text set by the program.
  SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  SendMessageA(hwnd_, EM_SETREADONLY, readOnly_, 0);
}

void Edit::SetMaxLength(int n) {
  maxLength_ = n;
  if (hwnd_) SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(n), 0);
}

void Edit::SetReadOnly(bool r) {
  readOnly_ = r;
  if (hwnd_) SendMessageA(hwnd_, EM_SETREADONLY, r, 0);
}

bool Edit::Notify(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg == WM_COMMAND && Code(wp) == EN_CHANGE) {
    // A single-line edit sends EN_CHANGE for text set by the program too, so OnChange does not
    // prove that the user typed.
    if (OnChange) Guarded(OnChange);
    result = 0;
    return true;
  }
  return false;  // edits keep the system's colours
}

// ---------------------------------------------------------------- ItemBox

int ItemBox::AddString(const std::string& text) {
  // Combo boxes and list boxes know the same operations under different message numbers; messages_
  // holds the set for the actual kind, so this code serves both.
  if (!hwnd_) return -1;
  return static_cast<int>(
      SendMessageA(hwnd_, messages_.AddString, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ItemBox::SetItemData(int index, LPARAM data) {
  if (hwnd_) SendMessageA(hwnd_, messages_.SetItemData, static_cast<WPARAM>(index), data);
}

void ItemBox::ResetContent() {
  if (hwnd_) SendMessageA(hwnd_, messages_.ResetContent, 0, 0);
}

int ItemBox::GetCurSel() const {
  // The controls answer -1 when nothing is selected, the same value as for a missing window.
  return hwnd_ ? static_cast<int>(SendMessageA(hwnd_, messages_.GetCurSel, 0, 0)) : -1;
}

void ItemBox::SetCurSel(int index) {
  if (hwnd_) SendMessageA(hwnd_, messages_.SetCurSel, static_cast<WPARAM>(index), 0);
}

int ItemBox::AddItem(const std::string& text, LPARAM data) {
  const int at = AddString(text);
  // The data goes to the index the control answered, which in a sorted box need not be the last.
  // Negative answers are errors, and no data is set for them.
  if (at >= 0) SetItemData(at, data);
  return at;
}

void ItemBox::SendItemHeight(int index, int height) {
  // For a combo box, index -1 means the selection field instead of the rows of the list.
  if (hwnd_) SendMessageA(hwnd_, messages_.SetItemHeight, static_cast<WPARAM>(index), height);
}

namespace {
// The values are matched to the fields of Messages by position, so both tables must keep the order
// of its fields.
const ItemBox::Messages kComboBoxMessages{CB_ADDSTRING, CB_SETITEMDATA, CB_RESETCONTENT,
                                          CB_GETCURSEL, CB_SETCURSEL,   CB_SETITEMHEIGHT};
const ItemBox::Messages kListBoxMessages{LB_ADDSTRING, LB_SETITEMDATA, LB_RESETCONTENT,
                                         LB_GETCURSEL, LB_SETCURSEL,   LB_SETITEMHEIGHT};
}  // namespace

ComboBox::ComboBox() : ItemBox(kComboBoxMessages) {}

void ComboBox::CreateParamsFor(CreateParams& p) {
  p.ClassName = "COMBOBOX";
  p.Style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

ListBox::ListBox() : ItemBox(kListBoxMessages) {}

void ListBox::CreateParamsFor(CreateParams& p) {
  p.ClassName = "LISTBOX";
  p.Style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---------------------------------------------------------------- ProgressBar

void ProgressBar::CreateParamsFor(CreateParams& p) {
  p.ClassName = PROGRESS_CLASSA;
  if (smooth_) p.Style |= PBS_SMOOTH;
}

void ProgressBar::HandleCreated() {
  // The range has to come before the position: the control starts with 0 to 100 and would cut a
  // position beyond that.
  SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(pos_), 0);
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  // A position outside the new range moves to its nearer end: 80 becomes 50 when the range turns
  // to 0 to 50.
  if (pos_ < min_) pos_ = min_;
  if (pos_ > max_) pos_ = max_;
  if (hwnd_) SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
}

void ProgressBar::SetPosition(int pos) {
  pos_ = pos < min_ ? min_ : pos > max_ ? max_ : pos;
  if (hwnd_) SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(pos_), 0);
}

// Answered from pos_, which SetPosition keeps within the range; the window is not asked.
int ProgressBar::Position() const { return pos_; }

// ---------------------------------------------------------------- PopupMenu

// The menus alive: a menu item's data names its menu only while it is one of them.
// Never destroyed: forms holding menus are destroyed with the application object,
// after the function-local statics made later than it.
std::set<const PopupMenu*>& PopupMenu::Live() {
  static auto* menus = new std::set<const PopupMenu*>;
  return *menus;
}

bool PopupMenu::OwnerMessage(UINT msg, LPARAM lp, int dpi) {
  auto picture = [](ULONG_PTR data, UINT id) -> HBITMAP {
    auto* menu = reinterpret_cast<const PopupMenu*>(data);
    if (!Live().count(menu) || id < 1 || id > menu->items_.size()) return nullptr;
    return menu->items_[id - 1].Picture;
  };
  if (msg == WM_MEASUREITEM) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    HBITMAP bmp = m->CtlType == ODT_MENU ? picture(m->itemData, m->itemID) : nullptr;
    BITMAP bm{};
    if (!bmp || !GetObject(bmp, sizeof bm, &bm)) return false;
    m->itemWidth = static_cast<UINT>(ScaleTo(bm.bmWidth, dpi));
    m->itemHeight = static_cast<UINT>(ScaleTo(bm.bmHeight, dpi));
    return true;
  }
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    HBITMAP bmp = d->CtlType == ODT_MENU ? picture(d->itemData, d->itemID) : nullptr;
    BITMAP bm{};
    if (!bmp || !GetObject(bmp, sizeof bm, &bm)) return false;
    const int w = ScaleTo(bm.bmWidth, dpi), h = ScaleTo(bm.bmHeight, dpi);
    const RECT& r = d->rcItem;
    // Centred in the picture's place; at the left where the rectangle is the whole item.
    const int x = r.right - r.left < 2 * w ? (r.left + r.right - w) / 2 : r.left;
    DrawPicture(d->hDC, bmp, x, (r.top + r.bottom - h) / 2, w, h, true);
    return true;
  }
  return false;
}

}  // namespace ui
