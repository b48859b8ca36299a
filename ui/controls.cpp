// The controls of controls.h.
#include "controls.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ui {

namespace {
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
    LONG_PTR s = GetWindowLongPtrA(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
    SetWindowLongPtrA(hwnd_, GWL_STYLE,
                      s | (w || ssAlign_ != SS_LEFT ? ssAlign_ : SS_LEFTNOWORDWRAP));
    Invalidate();
  }
}

void Label::CreateParamsFor(CreateParams& p) {
  p.ClassName = "STATIC";
  p.Style |= SS_NOPREFIX | SS_NOTIFY;
  p.Style |= (wordWrap_ || ssAlign_ != SS_LEFT) ? ssAlign_ : SS_LEFTNOWORDWRAP;
}

void Label::SetCaption(const std::string& text) {
  Control::SetCaption(text);
  if (transparent_ && hwnd_ && parent_ && parent_->Handle()) {
    // A transparent label leaves its old text behind unless the parent repaints.
    RECT r{Scaled(bounds_.Left), Scaled(bounds_.Top), Scaled(bounds_.Left + bounds_.Width),
           Scaled(bounds_.Top + bounds_.Height)};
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
  if (icon_) DestroyIcon(icon_);
}

void Image::CreateParamsFor(CreateParams&) {}

bool Image::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONUP:
      clickedByKey_ = false;
      DoClick();
      break;
    case WM_GETDLGCODE:
      // Space and Enter press a focused picture; Tab and Esc stay the dialog's.
      result = DLGC_WANTCHARS | (AsksAboutEnter(lp) ? DLGC_WANTMESSAGE : 0);
      return true;
    case WM_KEYDOWN:
      if (wp == VK_SPACE || wp == VK_RETURN) {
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
      Invalidate();
      break;
  }
  return Control::WndProc(msg, wp, lp, result);
}

bool Image::LoadBitmap(const std::string& resourceName) {
  HBITMAP b = LoadBitmapResource(resourceName);
  if (b) SetBitmap(b);
  pictureName_ = b ? resourceName : "";
  return b != nullptr;
}

bool Image::LoadIcon(const std::string& resourceName, HINSTANCE module) {
  if (!module) module = Application::Instance().ResourceModule();
  int size = Scaled(bounds_.Width > 0 ? bounds_.Width : 32);
  HICON i = static_cast<HICON>(LoadImageA(module, resourceName.c_str(), IMAGE_ICON, size, size, 0));
  if (i) SetIcon(i);
  pictureName_ = i ? resourceName : "";
  return i != nullptr;
}

bool Image::LoadFromMemory(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (!data || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bytes, sizeof fh);
  if (fh.bfType != 0x4D42 || fh.bfOffBits >= size || fh.bfOffBits < sizeof fh + 12) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes + sizeof fh);
  if (info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  LONG w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
  if (w <= 0 || h == 0) return false;
  size_t stride = ((static_cast<size_t>(w) * info->bmiHeader.biBitCount + 31) / 32) * 4;
  size_t need = stride * static_cast<size_t>(h < 0 ? -h : h);
  if (info->bmiHeader.biCompression == BI_RGB && size - fh.bfOffBits < need) return false;
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bytes + fh.bfOffBits, info,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (b) SetBitmap(b);
  return b != nullptr;
}

void Image::SetBitmap(HBITMAP owned) {
  bitmap_.reset(owned);
  Invalidate();
}

void Image::SetIcon(HICON owned) {
  if (icon_) DestroyIcon(icon_);
  icon_ = owned;
  Invalidate();
}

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

void Button::Click() {
  if (hwnd_) SendMessageA(hwnd_, BM_CLICK, 0, 0);
}

// As in a dialog: the focused push button carries the default frame and Enter
// presses it; when the focus leaves for another kind of control, the form's
// default button gets its frame back.
bool Button::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    Form* f = ParentForm();
    Button* formDefault = nullptr;
    if (f && f->DefaultControl() != this) formDefault = dynamic_cast<Button*>(f->DefaultControl());
    if (msg == WM_SETFOCUS) {
      SendMessageA(hwnd_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      if (formDefault && formDefault->hwnd_)
        SendMessageA(formDefault->hwnd_, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    } else {
      HWND to = reinterpret_cast<HWND>(wp);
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
  p.Style |= WS_TABSTOP | BS_OWNERDRAW;
}

bool FlatButton::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Space presses it as any button; Enter too, as it presses a focused push button.
  if (msg == WM_GETDLGCODE) {
    result = CallDefault(msg, wp, lp) | (AsksAboutEnter(lp) ? DLGC_WANTMESSAGE : 0);
    return true;
  }
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    if (!(lp & 0x40000000)) Click();
    result = 0;
    return true;
  }
  return Control::WndProc(msg, wp, lp, result);
}

void FlatButton::HandleCreated() {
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

// ---------------------------------------------------------------- CheckBox

void CheckBox::CreateParamsFor(CreateParams& p) {
  p.ClassName = "BUTTON";
  p.Style |= WS_TABSTOP | BS_AUTOCHECKBOX;
}

void CheckBox::HandleCreated() {
  SendMessageA(hwnd_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::Checked() const {
  if (hwnd_) return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void CheckBox::SetChecked(bool c) {
  if (c == Checked()) return;
  checked_ = c;
  if (hwnd_) SendMessageA(hwnd_, BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0);
  DoClick();
}

bool CheckBox::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && Code(wp) == BN_CLICKED) {
    checked_ = Checked();
    DoClick();
    result = 0;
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
    if (OnChange) Guarded(OnChange);
    result = 0;
    return true;
  }
  return false;  // edits keep the system's colours
}

void Memo::CreateParamsFor(CreateParams& p) {
  Edit::CreateParamsFor(p);
  p.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  p.Style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
  if (vscroll_) p.Style |= WS_VSCROLL;
  if (hscroll_) p.Style |= WS_HSCROLL;
  if (!wordWrap_) p.Style |= ES_AUTOHSCROLL;
}

bool Memo::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  return Edit::Notify(msg, wp, lp, result);
}

bool Memo::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_GETDLGCODE) {
    result = CallDefault(msg, wp, lp);
    // A read-only text has nothing to type: Tab, Enter and Esc are the dialog's.
    // In a text that takes input, Ctrl+Tab still moves on.
    const bool ctrlTab = wp == VK_TAB && GetKeyState(VK_CONTROL) < 0;
    if (readOnly_ || ctrlTab)
      result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return true;
  }
  return Edit::WndProc(msg, wp, lp, result);
}

void Memo::AddLine(const std::string& line) {
  if (!hwnd_) {
    caption_ += (caption_.empty() ? "" : "\r\n") + line;
    return;
  }
  int n = GetWindowTextLengthA(hwnd_);
  std::string add = (n > 0 ? "\r\n" : "") + line;
  SendMessageA(hwnd_, EM_SETSEL, static_cast<WPARAM>(n), n);
  SendMessageA(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  std::string text = Caption();
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t at = text.find("\r\n", start);
    lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return lines;
}

// ---------------------------------------------------------------- Notebook

Notebook::Notebook(int pageCount) {
  for (int i = 0; i < pageCount; ++i) pages_.push_back(std::make_unique<Panel>());
}

void Notebook::CreateParamsFor(CreateParams& p) { p.Style |= WS_CLIPCHILDREN; }

void Notebook::HandleCreated() {
  for (size_t i = 0; i < pages_.size(); ++i) {
    pages_[i]->SetVisible(static_cast<int>(i) == index_);
    pages_[i]->SetAlign(Align::Client);
    pages_[i]->Create(*this, 0, 0, bounds_.Width, bounds_.Height);
  }
}

void Notebook::SetPageIndex(int i) {
  if (i < 0 || i >= PageCount()) return;
  // The page turned away from takes the focus with it: it goes to the page shown.
  const bool hadFocus = HoldsFocus();
  index_ = i;
  pages_[static_cast<size_t>(i)]->SetVisible(true);
  for (size_t k = 0; k < pages_.size(); ++k)
    if (static_cast<int>(k) != i) pages_[k]->SetVisible(false);
  Form* f = ParentForm();
  if (!f) return;
  if (hadFocus)
    f->FocusFirst(pages_[static_cast<size_t>(i)]->Handle());
  else
    f->KeepFocusUsable();
}

// ---------------------------------------------------------------- ListView

void ListView::CreateParamsFor(CreateParams& p) {
  p.ClassName = WC_LISTVIEWA;
  p.Style |= WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  if (!multiSelect_) p.Style |= LVS_SINGLESEL;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void ListView::HandleCreated() {
  DWORD ex = LVS_EX_FULLROWSELECT | (checkBoxes_ ? LVS_EX_CHECKBOXES : 0);
  SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  for (size_t i = 0; i < columns_.size(); ++i) InsertColumn(static_cast<int>(i));
  FitFillColumn();
}

void ListView::AddColumn(const std::string& caption, int width, int format, SortKey key) {
  columns_.push_back({caption, width, format, std::move(key)});
  if (hwnd_) InsertColumn(static_cast<int>(columns_.size()) - 1);
}

void ListView::InsertColumn(int index) {
  const Column& c = columns_[static_cast<size_t>(index)];
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
  col.fmt = c.Format;
  col.pszText = const_cast<char*>(c.Caption.c_str());
  col.cx = Scaled(c.Width);
  col.iSubItem = index;
  SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&col));
}

// The fill column takes what the client area (without a scroll bar shown) leaves.
void ListView::FitFillColumn() {
  const int n = static_cast<int>(columns_.size());
  if (!hwnd_ || fillColumn_ < 0 || fillColumn_ >= n || fitting_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  int others = 0;
  for (int i = 0; i < n; ++i)
    if (i != fillColumn_)
      others += static_cast<int>(SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  const int width = std::max(static_cast<int>(r.right) - others, Scaled(40));
  fitting_ = true;
  SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(fillColumn_), MAKELPARAM(width, 0));
  fitting_ = false;
}

namespace {
struct SortContext {
  std::vector<long long> numbers;
  std::vector<std::wstring> texts;
  bool numeric, ascending;
};
// lParam of a row: its position in the context's keys for the sort.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  const auto& c = *reinterpret_cast<const SortContext*>(context);
  const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
  int order = 0;
  if (c.numeric)
    order = c.numbers[i] < c.numbers[j] ? -1 : c.numbers[i] > c.numbers[j] ? 1 : 0;
  else
    order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.texts[i].c_str(), -1,
                           c.texts[j].c_str(), -1) - CSTR_EQUAL;
  if (!c.ascending) order = -order;
  // Rows that compare equal keep the order they had.
  return order != 0 ? order : (i < j ? -1 : i > j ? 1 : 0);
}
}  // namespace

// The rows' own data is put aside while each row's lParam names its sort key.
void ListView::SortBy(int column, bool ascending) {
  if (!hwnd_ || column < 0 || column >= static_cast<int>(columns_.size())) return;
  const Column& col = columns_[static_cast<size_t>(column)];
  const int n = ItemCount();
  SortContext context{{}, {}, static_cast<bool>(col.Key), ascending};
  std::vector<LPARAM> data(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    data[static_cast<size_t>(i)] = ItemData(i);
    if (col.Key)
      context.numbers.push_back(col.Key(ItemText(i, column)));
    else
      context.texts.push_back(ItemTextW(i, column));
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    it.lParam = i;
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  SendMessageA(hwnd_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
               reinterpret_cast<LPARAM>(CompareRows));
  for (int i = 0; i < n; ++i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    it.lParam = data[static_cast<size_t>(it.lParam)];
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  sortColumn_ = column;
  ascending_ = ascending;
  // The header's arrow (common controls 6).
  HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
  for (int i = 0; header && i < static_cast<int>(columns_.size()); ++i) {
    HDITEMA h{};
    h.mask = HDI_FORMAT;
    SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
    h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (i == column) h.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
  }
}

LPARAM ListView::ItemData(int item) const {
  if (!hwnd_) return 0;
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

std::vector<int> ListView::SelectedRows() const {
  std::vector<int> rows;
  if (!hwnd_) return rows;
  const int n = ItemCount();
  for (int i = -1; rows.size() < static_cast<size_t>(n);) {
    i = static_cast<int>(
        SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
    if (i < 0) break;
    rows.push_back(i);
  }
  return rows;
}

void ListView::SelectAll(bool selected) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  it.state = selected ? LVIS_SELECTED : 0;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

// Every selected row takes the opposite of the focused row's mark (of the first
// selected one when the focused row is not selected).
void ListView::ToggleSelectedChecks() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  int lead = static_cast<int>(
      SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (std::find(rows.begin(), rows.end(), lead) == rows.end()) lead = rows.front();
  const bool check = !ItemChecked(lead);
  for (int row : rows) SetItemChecked(row, check);
}

// lp as WM_CONTEXTMENU has it; -1 from the keyboard: below the focused row.
void ListView::ContextMenuAt(LPARAM lp) {
  if (!OnContextMenu) return;
  POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  if (lp == -1) {
    const int row = static_cast<int>(
        SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (row < 0 || !SendMessageA(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                 reinterpret_cast<LPARAM>(&r)))
      r = {0, 0, 0, 0};
    p = {r.left + Scaled(16), r.bottom};
    ClientToScreen(hwnd_, &p);
  }
  Guarded([&] { OnContextMenu(p.x, p.y); });
}

bool ListView::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      CallDefault(msg, wp, lp);
      FitFillColumn();
      result = 0;
      return true;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && checkBoxes_) {
        ToggleSelectedChecks();
        result = 0;
        return true;
      }
      break;
    case WM_CHAR:
      if (wp == ' ' && checkBoxes_) {  // no search for a blank
        result = 0;
        return true;
      }
      break;
    case WM_CONTEXTMENU:
      // Right click, and from the keyboard (lp -1) Shift+F10 and the Menu key,
      // which the system turns into this message.
      if (OnContextMenu) {
        ContextMenuAt(lp);
        result = 0;
        return true;
      }
      break;
  }
  return Control::WndProc(msg, wp, lp, result);
}

int ListView::AddItem(const std::vector<std::string>& texts, bool checked) {
  // The ANSI texts as the system's "A" messages would take them.
  std::vector<std::wstring> wide;
  for (const std::string& t : texts) {
    const int n = MultiByteToWideChar(CP_ACP, 0, t.data(), static_cast<int>(t.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, t.data(), static_cast<int>(t.size()), w.data(), n);
    wide.push_back(std::move(w));
  }
  return AddItemW(wide, checked);
}

int ListView::AddItemW(const std::vector<std::wstring>& texts, bool checked, LPARAM data) {
  if (!hwnd_) return -1;
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.lParam = data;
  it.iItem = ItemCount();
  it.pszText = const_cast<wchar_t*>(texts.empty() ? L"" : texts[0].c_str());
  adding_ = true;
  int index =
      static_cast<int>(SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  for (size_t i = 1; i < texts.size() && index >= 0; ++i) {
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(i);
    sub.pszText = const_cast<wchar_t*>(texts[i].c_str());
    SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&sub));
  }
  if (index >= 0 && checked) SetItemChecked(index, true);
  adding_ = false;
  return index;
}

int ListView::ItemCount() const {
  return hwnd_ ? static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string ListView::ItemText(int item, int column) const {
  if (!hwnd_) return "";
  char buf[1024] = "";
  LVITEMA it{};
  it.iSubItem = column;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return buf;
}

std::wstring ListView::ItemTextW(int item, int column) const {
  if (!hwnd_) return L"";
  // The answer is the number of characters copied: one short of the buffer
  // means the text may go on.
  for (size_t size = 512;; size *= 2) {
    std::wstring buffer(size, L'\0');
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buffer.data();
    it.cchTextMax = static_cast<int>(size);
    const auto n = static_cast<size_t>(SendMessageW(hwnd_, LVM_GETITEMTEXTW,
                                                    static_cast<WPARAM>(item),
                                                    reinterpret_cast<LPARAM>(&it)));
    if (n + 1 < size || size >= 65536) {
      buffer.resize(std::min(n, size - 1));
      return buffer;
    }
  }
}

bool ListView::ItemChecked(int item) const {
  if (!hwnd_) return false;
  UINT state = static_cast<UINT>(
      SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK));
  return (state >> 12) == 2;
}

void ListView::SetItemChecked(int item, bool c) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(c ? 2 : 1);
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

void ListView::DeleteItem(int item) {
  if (hwnd_) SendMessageA(hwnd_, LVM_DELETEITEM, static_cast<WPARAM>(item), 0);
}

void ListView::Clear() {
  if (hwnd_) SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0);
}

void ListView::SetSelected(int item) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

int ListView::Selected() const {
  if (!hwnd_) return -1;
  return static_cast<int>(
      SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::MakeVisible(int item) {
  if (hwnd_) SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

bool ListView::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
      UINT oldImg = (nm->uOldState & LVIS_STATEIMAGEMASK) >> 12;
      UINT newImg = (nm->uNewState & LVIS_STATEIMAGEMASK) >> 12;
      // A new row goes from "no image" to unchecked: not a check change.
      if ((nm->uChanged & LVIF_STATE) && oldImg != 0 && newImg != 0 && oldImg != newImg &&
          !adding_ && OnItemChecked) {
        int item = nm->iItem;
        bool checked = newImg == 2;
        Guarded([&] { OnItemChecked(item, checked); });
      }
    } else if (hdr->code == NM_CLICK) {
      DoClick();
    } else if (hdr->code == LVN_COLUMNCLICK && sortable_) {
      const int column = reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem;
      SortBy(column, column == sortColumn_ ? !ascending_ : true);
    }
    result = 0;
    return false;
  }
  return Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- ItemBox

int ItemBox::AddString(const std::string& text) {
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
  return hwnd_ ? static_cast<int>(SendMessageA(hwnd_, messages_.GetCurSel, 0, 0)) : -1;
}

void ItemBox::SetCurSel(int index) {
  if (hwnd_) SendMessageA(hwnd_, messages_.SetCurSel, static_cast<WPARAM>(index), 0);
}

int ItemBox::AddItem(const std::string& text, LPARAM data) {
  const int at = AddString(text);
  if (at >= 0) SetItemData(at, data);
  return at;
}

void ItemBox::SendItemHeight(int index, int height) {
  if (hwnd_) SendMessageA(hwnd_, messages_.SetItemHeight, static_cast<WPARAM>(index), height);
}

namespace {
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
  SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(pos_), 0);
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  if (pos_ < min_) pos_ = min_;
  if (pos_ > max_) pos_ = max_;
  if (hwnd_) SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
}

void ProgressBar::SetPosition(int pos) {
  pos_ = pos < min_ ? min_ : pos > max_ ? max_ : pos;
  if (hwnd_) SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(pos_), 0);
}

int ProgressBar::Position() const { return pos_; }

// ---------------------------------------------------------------- PopupMenu

namespace {
// The menus alive: a menu item's data names its menu only while it is one of them.
// Never destroyed: forms holding menus are destroyed with the application object,
// after the function-local statics made later than it.
std::set<const PopupMenu*>& LiveMenus() {
  static auto* menus = new std::set<const PopupMenu*>;
  return *menus;
}
}  // namespace

PopupMenu::PopupMenu() { LiveMenus().insert(this); }

PopupMenu::~PopupMenu() {
  LiveMenus().erase(this);
  if (menu_) DestroyMenu(menu_);
  for (auto& i : items_)
    if (i.Picture) DeleteObject(i.Picture);
}

int PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick,
                       HBITMAP ownedPicture) {
  items_.push_back({caption, std::move(onClick), ownedPicture});
  if (menu_) {
    DestroyMenu(menu_);
    menu_ = nullptr;
  }
  return static_cast<int>(items_.size()) - 1;
}

void PopupMenu::AddSeparator() { AddItem("-", nullptr); }

HMENU PopupMenu::Handle() {
  if (menu_) return menu_;
  menu_ = CreatePopupMenu();
  for (size_t i = 0; i < items_.size(); ++i) {
    UINT id = static_cast<UINT>(i + 1);
    if (items_[i].Caption == "-") {
      AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuA(menu_, MF_STRING, id, items_[i].Caption.c_str());
    if (items_[i].Picture) {
      MENUITEMINFOA mii{};
      mii.cbSize = sizeof mii;
      mii.fMask = MIIM_BITMAP | MIIM_DATA;
      mii.hbmpItem = HBMMENU_CALLBACK;  // the owner window measures and draws it
      mii.dwItemData = reinterpret_cast<ULONG_PTR>(this);
      SetMenuItemInfoA(menu_, id, FALSE, &mii);
    }
  }
  return menu_;
}

namespace {
int lastArrow = 0;
HHOOK arrowHook = nullptr;

// Left and Right in a shown menu close it, to go on to the next menu of a bar, as
// the arrows do in a window's menu bar.
LRESULT CALLBACK MenuArrowHook(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (code == MSGF_MENU && m && m->message == WM_KEYDOWN &&
      (m->wParam == VK_LEFT || m->wParam == VK_RIGHT)) {
    lastArrow = m->wParam == VK_LEFT ? -1 : 1;
    EndMenu();
    return 1;
  }
  return CallNextHookEx(arrowHook, code, wp, lp);
}
}  // namespace

int PopupMenu::TakeArrow() {
  const int arrow = lastArrow;
  lastArrow = 0;
  return arrow;
}

void PopupMenu::Popup(HWND owner, int x, int y) {
  HMENU m = Handle();
  for (size_t i = 0; i < items_.size(); ++i)
    EnableMenuItem(m, static_cast<UINT>(i + 1),
                   MF_BYCOMMAND | (items_[i].Enabled ? MF_ENABLED : MF_GRAYED));
  SetForegroundWindow(owner);
  lastArrow = 0;
  arrowHook = SetWindowsHookExA(WH_MSGFILTER, MenuArrowHook, nullptr, GetCurrentThreadId());
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
  if (arrowHook) UnhookWindowsHookEx(arrowHook);
  arrowHook = nullptr;
  PostMessageA(owner, WM_NULL, 0, 0);
  if (cmd >= 1 && cmd <= items_.size()) Choose(cmd - 1);
}

void PopupMenu::Choose(size_t index) {
  if (index < items_.size() && items_[index].Enabled && items_[index].OnClick)
    Guarded(items_[index].OnClick);
}

void PopupMenu::SetItemEnabled(size_t index, bool enabled) {
  items_.at(index).Enabled = enabled;
  if (menu_)
    EnableMenuItem(menu_, static_cast<UINT>(index + 1),
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool PopupMenu::OwnerMessage(UINT msg, LPARAM lp, int dpi) {
  auto picture = [](ULONG_PTR data, UINT id) -> HBITMAP {
    auto* menu = reinterpret_cast<const PopupMenu*>(data);
    if (!LiveMenus().count(menu) || id < 1 || id > menu->items_.size()) return nullptr;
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

void ListView::DpiChanged(int oldDpi) {
  if (!hwnd_) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int w = static_cast<int>(SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, i, 0));
    SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(MulDiv(w, Dpi(), oldDpi), 0));
  }
  FitFillColumn();
}

}  // namespace ui
