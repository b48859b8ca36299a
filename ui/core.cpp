// Application, Control, Form, HintWindow and Timer.
#include "ui.h"

#include <oleacc.h>

#include "controls.h"

#include <algorithm>
#include <map>
#include <stdexcept>

// Wraps Win32 windows in C++ objects and runs the message loops that drive them. Each window
// carries its object's address in a window property, so a message goes from the window procedure
// through Dispatch to the virtual WndProc, and from there to handlers, to the child that raised
// it, or to the default procedure. Layout is kept in 96-DPI units and turned into pixels when
// windows are placed. A control needs a parent with a window before Create, while a form makes its
// own on demand. Hint windows hang off forms, and timers share one map keyed by timer ID.
extern "C" IMAGE_DOS_HEADER __ImageBase;  // this module (program or DLL)

namespace ui {

namespace {
const char kPropName[] = "QuorvelControl";
const char kControlClass[] = "QuorvelControl";
const char kFormClass[] = "QuorvelForm";
int nextId = 1000;

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Registration happens once per class name: if the lookup finds the class, it is left as it is.
// The lookup writes into wc, so the size is set again before the fields are filled.
void RegisterOwnClass(const char* name, WNDPROC proc, bool form) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExA(ThisModule(), name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.style = form ? (CS_HREDRAW | CS_VREDRAW) : 0;
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = form ? LoadIcon(nullptr, IDI_APPLICATION) : nullptr;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}
}  // namespace

COLORREF ResolveColor(Color c) {
  // With the top bit set, the low byte is an index for GetSysColor, so 0x8000000F asks for system
  // colour 15. Without it the value is already a COLORREF.
  if (c & 0x80000000) return GetSysColor(static_cast<int>(c & 0xFF));
  return c;
}

// Points to pixels at 96 DPI, rounded to nearest: size 9 gives 12, and size 8 gives 11 (10.67).
int Font::PixelHeight() const { return MulDiv(Size, 96, 72); }

HBITMAP LoadBitmapResource(const std::string& name) {
  return static_cast<HBITMAP>(LoadImageA(Application::Instance().ResourceModule(), name.c_str(),
                                         IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The bottom-left pixel names the colour to leave out when drawing; in a bitmap 16 pixels high it
// is read at (0, 15). The bitmap must not be selected into another DC at this moment, since GDI
// allows one at a time.
COLORREF TransparentColor(HBITMAP bitmap) {
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF colour = GetPixel(dc, 0, info.bmHeight - 1);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

// ---------------------------------------------------------------- Application

Application::Application() : instance_(ThisModule()) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // string. "C:\dir\app.exe" becomes "app.exe" here and "app" on the next line.
  name = name.substr(name.find_last_of("\\/") + 1);
  Title = name.substr(0, name.find_last_of('.'));
}

Application& Application::Instance() {
  static Application app;
  return app;
}

void Application::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

bool Application::PreTranslate(MSG& msg) {
  if (!msg.hwnd) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<Form*>(Control::FromHandle(root));
  if (!root || !form) return false;
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    // A key for a control that was hidden or disabled since it had the focus
    // goes to where the focus is now.
    form->KeepFocusUsable();
    if (form->HoldsFocus() && msg.hwnd != GetFocus() && !form->CanTakeFocus(msg.hwnd))
      msg.hwnd = GetFocus();
    if (form->MenuKey(msg)) return true;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
      const std::string topic = form->CurrentHelpTopic();
      if (!topic.empty() && ShowHelpTopic) Guarded([&] { ShowHelpTopic(topic); });
      return true;
    }
  }
  return IsDialogMessageA(root, &msg);
}

// mainForm_ is recorded before the form is shown, because Form::Close compares against it to
// decide whether closing ends the program.
void Application::Run(Form& mainForm) {
  mainForm_ = &mainForm;
  mainForm.Show();
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 for an error, and both end the loop. The flag is tested
  // first, so a Terminate call made by a handler takes effect before another message is fetched.
  while (!terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  terminated_ = true;
}

// Drains the queue without waiting, so that long work can keep the windows alive. Handlers run
// from inside this call and may re-enter the caller.
void Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      // Peeking with PM_REMOVE has taken the quit message out of the queue, so without this the
      // enclosing GetMessage loop would go on waiting.
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop below us
      return;
    }
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

// The flag stops Run at its next test; the quit message wakes a loop that is blocked in
// GetMessage, including the one in ShowModal.
void Application::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

// Must be called from inside a catch block: the bare throw raises the current exception again to
// find its type, and with no exception in flight it would end the process.
void Application::HandleException() {
  std::string text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  ShowException(text);
}

void Application::ShowException(const std::string& message) {
  MessageBoxA(GetActiveWindow(), message.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

void Application::SetCursor(Cursor c) {
  // The shape is remembered as well as set, because Windows asks again through WM_SETCURSOR when
  // the mouse moves; Control::WndProc answers from this value.
  cursor_ = c;
  ::SetCursor(LoadCursor(nullptr, c == Cursor::HourGlass ? IDC_WAIT : IDC_ARROW));
}

std::unique_ptr<HintWindow> Application::MakeHintWindow() const {
  // A factory, when set, decides the type of hint window; Form::Hints takes ownership of what
  // comes back.
  if (hintFactory_) return hintFactory_();
  return std::make_unique<HintWindow>();
}

// ---------------------------------------------------------------- Control

Control::Control() : id_(nextId++) {}

Control::~Control() {
  // Children are detached, not deleted. With parent_ cleared, a child that outlives this object
  // will not reach into the freed children_ list from its own destructor.
  for (Control* c : children_) c->parent_ = nullptr;
  if (parent_) {
    auto& sibs = parent_->children_;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), this), sibs.end());
  }
  if (hwnd_) {
    // Nothing reaches this half-destroyed object any more.
    RemovePropA(hwnd_, kPropName);
    // The hook goes before DestroyWindow, since destroying sends more messages. Child windows are
    // destroyed along with this one, and their own WM_NCDESTROY clears their hwnd_.
    RemoveWindowSubclass(hwnd_, SubclassProc, 1);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

// Gives null for windows that carry no such property, such as the inner parts of system controls,
// so callers must test the result.
Control* Control::FromHandle(HWND h) {
  return h ? static_cast<Control*>(GetPropA(h, kPropName)) : nullptr;
}

// Climbs to the topmost control, which may be this one, and gives null when that is not a form, as
// for a control not yet created.
Form* Control::ParentForm() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::Create(Control& parent, Bounds b, const std::string& caption) {
  if (hwnd_) throw std::logic_error("control created twice");
  if (auto* form = dynamic_cast<Form*>(&parent)) form->EnsureHandle();
  if (!parent.hwnd_) throw std::logic_error("parent control has no window");
  parent_ = &parent;
  parent.children_.push_back(this);
  bounds_ = b;
  if (!caption.empty()) caption_ = caption;
  if (parentFont_) font_ = parent.font_;

  if (graphic_) {
    ApplyFont();
    SetGraphicRect({Scaled(b.Left), Scaled(b.Top), Scaled(b.Left + b.Width), Scaled(b.Top + b.Height)});
    if (align_ != Align::None) parent.Realign();
    return;
  }
  CreateParams p;
  CreateParamsFor(p);
  p.Style |= WS_CHILD;
  if (tabStop_ == 1) p.Style |= WS_TABSTOP;
  if (tabStop_ == 0) p.Style &= ~static_cast<DWORD>(WS_TABSTOP);
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  ownClass_ = p.ClassName.empty();
  if (ownClass_) RegisterOwnClass(kControlClass, OwnClassProc, false);
  HWND h =
      CreateWindowExA(p.ExStyle, ownClass_ ? kControlClass : p.ClassName.c_str(), caption_.c_str(),
                      p.Style, Scaled(b.Left), Scaled(b.Top), Scaled(b.Width), Scaled(b.Height),
                      parent.hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), ThisModule(), this);
  if (!h) throw std::runtime_error("cannot create window of class " + p.ClassName);
  if (!ownClass_) {
    hwnd_ = h;
    SetPropA(h, kPropName, this);
    SetWindowSubclass(h, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ApplyFont();
  if (p.Style & WS_TABSTOP) OpenContainersToTab();
  HandleCreated();
  if (!hint_.empty()) AddHintTool();
  if (align_ != Align::None) parent.Realign();
}

// The answer is in 96-DPI units: a client area 300 pixels wide at 144 DPI gives 200. Before the
// window exists the stored bounds stand in for it.
RECT Control::ClientRect() const {
  RECT r{0, 0, bounds_.Width, bounds_.Height};
  if (hwnd_ && GetClientRect(hwnd_, &r)) {
    const int dpi = Dpi();
    r = {0, 0, UnscaleFrom(r.right, dpi), UnscaleFrom(r.bottom, dpi)};
  }
  return r;
}

// A form's dpi_ stays zero until its window exists; until then, and for controls outside a form,
// the screen's value is used.
int Control::Dpi() const {
  if (const Form* form = ParentForm(); form && form->dpi_) return form->dpi_;
  return ScreenDpi();
}

void Control::SetBounds(Bounds b) {
  bounds_ = b;
  PlaceWindow();
}

void Control::PlaceWindow() {
  const Bounds& b = bounds_;
  if (graphic_ && parent_)
    SetGraphicRect({Scaled(b.Left), Scaled(b.Top), Scaled(b.Left + b.Width), Scaled(b.Top + b.Height)});
  if (hwnd_)
    MoveWindow(hwnd_, Scaled(b.Left), Scaled(b.Top), Scaled(b.Width), Scaled(b.Height), TRUE);
}

// Going back to None leaves the control where docking last put it, because docking overwrites
// bounds_.
void Control::SetAlign(Align a) {
  align_ = a;
  if (parent_) parent_->Realign();
}

// Docks in pixels, so that docked children fill the client area whole at any
// resolution; their bounds keep the 96-DPI equivalent.
void Control::Realign() {
  const int dpi = Dpi();
  RECT r{0, 0, ScaleTo(bounds_.Width, dpi), ScaleTo(bounds_.Height, dpi)};
  if (hwnd_) GetClientRect(hwnd_, &r);
  for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
    for (Control* c : children_) {
      if (c->align_ != pass || !c->visible_) continue;
      Bounds b{0, 0, ScaleTo(c->bounds_.Width, dpi), ScaleTo(c->bounds_.Height, dpi)};
      switch (pass) {
        case Align::Top:
          b = {r.left, r.top, r.right - r.left, b.Height};
          r.top += b.Height;
          break;
        case Align::Bottom:
          b = {r.left, r.bottom - b.Height, r.right - r.left, b.Height};
          r.bottom -= b.Height;
          break;
        case Align::Left:
          b = {r.left, r.top, b.Width, r.bottom - r.top};
          r.left += b.Width;
          break;
        case Align::Right:
          b = {r.right - b.Width, r.top, b.Width, r.bottom - r.top};
          r.right -= b.Width;
          break;
        default:
          b = {r.left, r.top, r.right - r.left, r.bottom - r.top};
      }
      c->bounds_ = {UnscaleFrom(b.Left, dpi), UnscaleFrom(b.Top, dpi), UnscaleFrom(b.Width, dpi),
                    UnscaleFrom(b.Height, dpi)};
      if (c->hwnd_) MoveWindow(c->hwnd_, b.Left, b.Top, b.Width, b.Height, TRUE);
      if (c->graphic_) c->SetGraphicRect({b.Left, b.Top, b.Left + b.Width, b.Top + b.Height});
    }
  }
}

std::string Control::Caption() const {
  if (!hwnd_) return caption_;
  int n = GetWindowTextLengthA(hwnd_);
  // One more character than the length, for the terminating zero. The string is then cut to what
  // was copied, since the reported length may be larger than the text.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(hwnd_, s.data(), n + 1)));
  return s;
}

void Control::SetCaption(const std::string& text) {
  caption_ = text;
  if (hwnd_) {
    SetWindowTextA(hwnd_, text.c_str());
    // A window of our own class paints its caption itself, so changing the text does not redraw
    // it.
    if (ownClass_) Invalidate();
  }
}

void Control::SetVisible(bool v) {
  const bool change = visible_ != v;
  visible_ = v;
  const bool hadFocus = !v && HoldsFocus();
  if (hwnd_) ShowWindow(hwnd_, v ? SW_SHOW : SW_HIDE);
  if (graphic_ && change) Invalidate();
  if (align_ != Align::None && parent_) parent_->Realign();
  if (hadFocus)
    if (Form* f = ParentForm()) f->KeepFocusUsable(true);
}

void Control::SetEnabled(bool e) {
  enabled_ = e;
  // As in SetVisible, the focus must be looked up before the window changes state.
  const bool hadFocus = !e && HoldsFocus();
  if (hwnd_) EnableWindow(hwnd_, e);
  if (hadFocus)
    if (Form* f = ParentForm()) f->KeepFocusUsable(true);
}

void Control::SetFocus() {
  if (hwnd_) ::SetFocus(hwnd_);
}

void Control::SetFont(const Font& f) {
  font_ = f;
  // Set even before the window exists, so that Create does not replace this font with the
  // parent's.
  parentFont_ = false;
  ApplyFont();
  Invalidate();
}

void Control::SetColor(Color c) {
  color_ = c;
  parentColor_ = false;
  Invalidate();
}

Color Control::EffectiveColor() const {
  // The search climbs until a control has a colour of its own. It ends at a form at the latest,
  // because the Form constructor turns parentColor_ off.
  if (parentColor_ && parent_) return parent_->EffectiveColor();
  return color_;
}

// Before the window exists the text is just stored, and Create registers it. Later, a control that
// already had a hint gets its text replaced, and one without is added as a new tool.
void Control::SetHint(const std::string& hint) {
  bool had = !hint_.empty();
  hint_ = hint;
  if (!hwnd_) return;
  Form* f = ParentForm();
  if (had && f && f->Hints()) {
    f->Hints()->UpdateTipText(hwnd_, hint);
  } else {
    AddHintTool();
  }
}

void Control::AddHintTool() {
  Form* f = ParentForm();
  if (f && f->ShowHint && f->Hints()) f->Hints()->AddTool(hwnd_, hint_);
}

void Control::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  if (graphic_ && parent_ && parent_->hwnd_) InvalidateRect(parent_->hwnd_, &graphicRect_, TRUE);
}

void Control::SetGraphicRect(const RECT& r) {
  if (EqualRect(&r, &graphicRect_)) return;
  Invalidate();
  graphicRect_ = r;
  Invalidate();
}

// Beneath the child windows (the parent clips them), in the order they were made.
void Control::PaintGraphics(HDC dc) {
  for (Control* c : children_) {
    if (!c->graphic_ || !c->visible_) continue;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, c->graphicRect_.left, c->graphicRect_.top, c->graphicRect_.right,
                      c->graphicRect_.bottom);
    Guarded([&] { c->PaintGraphic(dc, c->graphicRect_); });
    RestoreDC(dc, saved);
  }
}

// A press on a graphic control is its own (the topmost one's): true when one took it.
bool Control::PressOnGraphic(UINT msg, LPARAM lp) {
  const POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  for (auto c = children_.rbegin(); c != children_.rend(); ++c) {
    if (!(*c)->graphic_ || !(*c)->visible_ || !PtInRect(&(*c)->graphicRect_, p)) continue;
    if ((*c)->OnMouseDown) {
      const MouseButton b = msg == WM_LBUTTONDOWN   ? MouseButton::Left
                            : msg == WM_RBUTTONDOWN ? MouseButton::Right
                                                    : MouseButton::Middle;
      const int dpi = Dpi();
      Guarded([&] {
        (*c)->OnMouseDown(b, UnscaleFrom(p.x - (*c)->graphicRect_.left, dpi),
                          UnscaleFrom(p.y - (*c)->graphicRect_.top, dpi));
      });
    }
    return true;
  }
  return false;
}

// Pair with EndUpdate around bulk changes. No nesting count is kept here, so an inner EndUpdate
// turns drawing on again for the outer pair too.
void Control::BeginUpdate() {
  if (hwnd_) SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
}

void Control::EndUpdate() {
  if (!hwnd_) return;
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  // Changes made while drawing was off left no invalid area behind, so the whole window is
  // repainted.
  Invalidate();
}

HFONT Control::FontHandle() {
  const int dpi = Dpi();
  // The font is built again when the description or the resolution has changed since the last
  // call. The control owns the handle, so ask for it afresh instead of keeping it across such a
  // change.
  if (!hfont_ || !(hfontFor_ == font_) || hfontDpi_ != dpi) {
    LOGFONTA lf{};
    // A negative height asks for the character height without internal leading, which is how point
    // sizes are measured.
    lf.lfHeight = -font_.PixelHeightAt(dpi);
    lf.lfWeight = font_.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font_.Italic;
    lf.lfUnderline = font_.Underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Longer names are cut to 31 characters plus the terminating zero, the room that LOGFONT has.
    lstrcpynA(lf.lfFaceName, font_.Name.c_str(), LF_FACESIZE);
    hfont_.reset(CreateFontIndirectA(&lf));
    hfontFor_ = font_;
    hfontDpi_ = dpi;
  }
  return hfont_.get();
}

void Control::ApplyFont() {
  if (hwnd_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

HBRUSH Control::BackBrush() {
  const COLORREF c = PaintColors(EffectiveColor(), font_.FontColor).Back;
  if (!brush_ || brushFor_ != c) {
    brush_.reset(CreateSolidBrush(c));
    brushFor_ = c;
  }
  return brush_.get();
}

void Control::DoClick() {
  if (OnClick) Guarded(OnClick);
}

// What runs when WndProc declines a message: the system default for our own class, or the system
// control's original procedure for a subclassed one.
LRESULT Control::CallDefault(UINT msg, WPARAM wp, LPARAM lp) {
  if (ownClass_) return DefWindowProcA(hwnd_, msg, wp, lp);
  return DefSubclassProc(hwnd_, msg, wp, lp);
}

// Windows sends a control's notifications to its parent. This finds the child they came from and
// lets its Notify answer, so that a control's behaviour stays in its own class.
bool Control::ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
      child = reinterpret_cast<HWND>(lp);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<NMHDR*>(lp)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      // For a menu item hwndItem holds a menu handle, not a window, so it must not be looked up as
      // a control.
      if (dis->CtlType != ODT_MENU) child = dis->hwndItem;
      break;
    }
    case WM_MEASUREITEM:
      // This message carries the control's ID instead of its handle, and an ID of 0 means a menu.
      if (wp) child = GetDlgItem(hwnd_, static_cast<int>(wp));
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      child = reinterpret_cast<HWND>(lp);
      break;
    default:
      return false;
  }
  Control* c = FromHandle(child);
  // A sender without an object, or this control itself, is left to default handling; passing a
  // message back to the same object has no child to gain from it.
  if (!c || c == this) return false;
  return c->Notify(msg, wp, lp, result);
}

bool Control::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  (void)lp;
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    HDC dc = reinterpret_cast<HDC>(wp);
    const Colors colors = PaintColors(EffectiveColor(), font_.FontColor);
    SetTextColor(dc, colors.Text);
    SetBkColor(dc, colors.Back);
    result = reinterpret_cast<LRESULT>(BackBrush());
    return true;
  }
  return false;
}

bool Control::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return ReflectToChild(msg, wp, lp, result);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (PressOnGraphic(msg, lp)) return false;
      if (OnMouseDown) {
        MouseButton b = msg == WM_LBUTTONDOWN   ? MouseButton::Left
                        : msg == WM_RBUTTONDOWN ? MouseButton::Right
                                                : MouseButton::Middle;
        // In 96-DPI units, as the layout is.
        const int dpi = Dpi();
        int x = UnscaleFrom(static_cast<short>(LOWORD(lp)), dpi),
            y = UnscaleFrom(static_cast<short>(HIWORD(lp)), dpi);
        Guarded([&] { OnMouseDown(b, x, y); });
      }
      return false;
    case WM_SETCURSOR:
      if (Application::Instance().GetCursor() == Cursor::HourGlass) {
        ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
        result = TRUE;
        return true;
      }
      return false;
    case WM_SIZE:
      if (!children_.empty()) Realign();
      return false;
    case WM_ERASEBKGND:
      if (!ownClass_) return false;
      {
        RECT r;
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, BackBrush());
      }
      result = 1;
      return true;
    case WM_PAINT:
      if (!ownClass_) return false;
      {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        Guarded([&] { Paint(dc); });
        PaintGraphics(dc);
        EndPaint(hwnd_, &ps);
      }
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(FontHandle());
      return ownClass_;
    case WM_GETOBJECT:
      return AnswerGetObject(wp, lp, result);
    case WM_SETFOCUS:
      // The form gives the focus back here when it gets it itself.
      if (Form* f = ParentForm(); f && f != this) f->lastFocus_ = hwnd_;
      return false;
  }
  return false;
}

LRESULT Control::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // Kept aside because hwnd_ is cleared below, while the last message must still be passed on with
  // the handle.
  HWND h = hwnd_;
  LRESULT result = 0;
  bool handled = false;
  // An exception must not travel out through the system code that called the window procedure. It
  // is reported here, and the message then gets default handling, as handled is still false.
  try {
    handled = WndProc(msg, wp, lp, result);
  } catch (...) {
    Application::Instance().HandleException();
  }
  // The last message a window receives. The link between window and object is cut here, whoever
  // destroyed the window, so that hwnd_ does not keep a dead handle.
  if (msg == WM_NCDESTROY) {
    RemovePropA(h, kPropName);
    if (!ownClass_) RemoveWindowSubclass(h, SubclassProc, 1);
    hwnd_ = nullptr;
    return ownClass_ ? DefWindowProcA(h, msg, wp, lp) : DefSubclassProc(h, msg, wp, lp);
  }
  if (handled) return result;
  return CallDefault(msg, wp, lp);
}

LRESULT CALLBACK Control::OwnClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The object's address arrives as the creation parameter and is stored at once, so that later
  // messages sent during CreateWindowEx already reach the object with hwnd_ set.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Control*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    self->hwnd_ = h;
    SetPropA(h, kPropName, self);
  }
  Control* self = FromHandle(h);
  // A top-level window can get messages before WM_NCCREATE, and the destructors remove the
  // property before destroying it; in both cases the default procedure answers.
  if (!self) return DefWindowProcA(h, msg, wp, lp);
  return self->Dispatch(msg, wp, lp);
}

LRESULT CALLBACK Control::SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR ref) {
  auto* self = reinterpret_cast<Control*>(ref);
  // Messages that arrive while the object does not claim this window bypass it.
  if (self->hwnd_ != h) return DefSubclassProc(h, msg, wp, lp);
  return self->Dispatch(msg, wp, lp);
}

// ---------------------------------------------------------------- Form

Form::Form() {
  // A form is the root of the control tree, so it carries its own colour and font instead of
  // asking a parent.
  color_ = clBtnFace;
  parentColor_ = false;
  parentFont_ = false;
}

Form::~Form() {
  if (Application::Instance().mainForm_ == this) Application::Instance().mainForm_ = nullptr;
  if (hwnd_) {
    // With the property gone, the messages of destruction go to the default procedure, so
    // FormDestroy is not called from here. Clearing hwnd_ also keeps the Control destructor from
    // destroying the window twice.
    RemovePropA(hwnd_, kPropName);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

void Form::CreateParamsFor(CreateParams& p) {
  p.ClassName.clear();
  // A starting point only; ApplyFormStyles replaces these styles as soon as the window exists.
  p.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  p.ExStyle = WS_EX_CONTROLPARENT;
}

// Makes the window without showing it, and does nothing when there is one. Methods that need a
// handle early can call it freely.
void Form::EnsureHandle() {
  if (hwnd_) return;
  Application::Instance().Initialize();
  RegisterOwnClass(kFormClass, OwnClassProc, true);
  // Must be set before CreateWindowEx, because messages sent during creation already pass through
  // Dispatch, which picks the default procedure by it.
  ownClass_ = true;
  CreateParams p;
  CreateParamsFor(p);
  HWND h = CreateWindowExA(p.ExStyle, kFormClass, caption_.c_str(), p.Style, CW_USEDEFAULT,
                           CW_USEDEFAULT, clientW_, clientH_, nullptr, nullptr, ThisModule(), this);
  if (!h) throw std::runtime_error("cannot create form window");
  // The resolution is known only once the window is on a monitor, and the font and the size set
  // below are scaled by it.
  dpi_ = WindowDpi(h);
  ApplyFont();
  ApplyFormStyles();
}

void Form::ApplyFormStyles() {
  if (!hwnd_) return;
  DWORD style = WS_CLIPCHILDREN | (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE);
  DWORD ex = WS_EX_CONTROLPARENT;
  switch (Border) {
    case BorderStyle::None:
      style |= WS_POPUP;
      break;
    case BorderStyle::Single:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case BorderStyle::Sizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case BorderStyle::Dialog:
      style |= WS_CAPTION | WS_DLGFRAME;
      ex |= WS_EX_DLGMODALFRAME;
      break;
    case BorderStyle::ToolWindow:
      style |= WS_CAPTION | WS_BORDER;
      ex |= WS_EX_TOOLWINDOW;
      break;
  }
  // A window without a title bar has the system menu too, for Alt+Space.
  if (Border == BorderStyle::None && Icons.SystemMenu) style |= WS_SYSMENU;
  if (Border != BorderStyle::None && Icons.SystemMenu) {
    style |= WS_SYSMENU;
    if (Border != BorderStyle::Dialog && Border != BorderStyle::ToolWindow) {
      if (Icons.Minimize) style |= WS_MINIMIZEBOX;
      if (Icons.Maximize) style |= WS_MAXIMIZEBOX;
    }
  }
  if (StayOnTop) ex |= WS_EX_TOPMOST;
  if (AlphaBlend) ex |= WS_EX_LAYERED;
  SetWindowLongA(hwnd_, GWL_STYLE, static_cast<LONG>(style));
  SetWindowLongA(hwnd_, GWL_EXSTYLE, static_cast<LONG>(ex));
  if (AlphaBlend) SetLayeredWindowAttributes(hwnd_, 0, AlphaBlendValue, LWA_ALPHA);
  if (Border == BorderStyle::None && Icons.SystemMenu) {
    // Move, Minimize where the window has a minimize button, Close.
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    for (UINT cmd : {SC_SIZE, SC_MAXIMIZE, SC_RESTORE}) DeleteMenu(menu, cmd, MF_BYCOMMAND);
    if (!Icons.Minimize) DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
  }
  RECT r{0, 0, Scaled(clientW_), Scaled(clientH_)};
  AdjustWindowRectForDpi(r, style, ex, Dpi());
  SetWindowPos(hwnd_, StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, r.right - r.left,
               r.bottom - r.top, SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Control::RescaleChildren(int oldDpi) {
  for (Control* c : children_) {
    // Works from the parent down: font first, then position, then the control's own adjustments
    // and its children. Docked children are not placed here, because Realign at the end sets them
    // in pixels.
    c->ApplyFont();
    if (c->align_ == Align::None) c->PlaceWindow();
    c->DpiChanged(oldDpi);
    c->RescaleChildren(oldDpi);
    c->Invalidate();
  }
  Realign();
}

// Everything is laid out again from its 96-DPI description, into the window
// rectangle the system suggests for the new resolution.
void Form::ChangeDpi(int dpi, const RECT* suggested) {
  // Read before dpi_ is overwritten, as DpiChanged and RescaleChildren need the old value.
  const int old = Dpi();
  if (dpi == old) return;
  // Everything below scales through Dpi(), so the new value has to be in place first.
  dpi_ = dpi;
  ApplyFont();
  if (suggested) {
    const RECT& r = *suggested;
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    ApplyFormStyles();
  }
  DpiChanged(old);
  RescaleChildren(old);
  Invalidate();
}

void Form::CreateForm() {
  EnsureHandle();
  if (created_) return;
  // Set before FormCreate runs, so that a handler which shows the form does not start the creation
  // a second time.
  created_ = true;
  ApplyFormStyles();
  if (Placement == Position::ScreenCenter) CenterOnScreen();
  FormCreate();
}

// Sizes are in 96-DPI units; called before the window exists, they are kept until it is made.
void Form::SetClientSize(int w, int h) {
  clientW_ = w;
  clientH_ = h;
  ApplyFormStyles();
}

int Form::ClientWidth() const { return ClientRect().right; }
int Form::ClientHeight() const { return ClientRect().bottom; }

void Form::SetCaption(const std::string& text) {
  caption_ = text;
  if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void Form::SetOpacity(BYTE value) {
  AlphaBlend = true;
  // 0 is fully transparent and 255 opaque.
  AlphaBlendValue = value;
  ApplyFormStyles();
}

void Form::CenterOnScreen() {
  if (!hwnd_) return;
  RECT r;
  GetWindowRect(hwnd_, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Centres on the primary monitor, in pixels: a window 800 wide on a screen 1920 wide starts at
  // 560.
  MoveTo((GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
}

// The position is in screen pixels and is not scaled, unlike the bounds of controls.
void Form::MoveTo(int x, int y) {
  EnsureHandle();
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Show() {
  CreateForm();
  ApplyFormStyles();
  // Centred a second time because FormCreate may have changed the size. Later calls leave the form
  // where it was.
  if (!shownOnce_ && Placement == Position::ScreenCenter) CenterOnScreen();
  // Goes through the children from last to first and puts each marked one at the bottom, so of A
  // and B, B is moved first and A then ends up below it.
  if (!shownOnce_) {
    // Tab order is the order of the children; these go behind the content.
    for (auto c = children_.rbegin(); c != children_.rend(); ++c)
      if ((*c)->tabLast_ && (*c)->hwnd_)
        SetWindowPos((*c)->hwnd_, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  shownOnce_ = true;
  visible_ = true;
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  // A window shown starts with its first control focused, as a dialog does.
  if (!HoldsFocus() || GetFocus() == hwnd_) FocusFirst();
}

void Form::Hide() {
  visible_ = false;
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

namespace {
BOOL CALLBACK PassOn(HWND child, LPARAM m) {
  auto* c = reinterpret_cast<const MSG*>(m);
  // Sent rather than posted, so the message structure on the caller's stack is still valid.
  SendMessageA(child, c->message, c->wParam, c->lParam);
  return TRUE;
}

BOOL CALLBACK CollectEnabled(HWND h, LPARAM lp) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(lp);
  // Windows that are already disabled are left out, so that ShowModal does not enable them when it
  // ends.
  if (IsWindowVisible(h) && IsWindowEnabled(h)) list->push_back(h);
  return TRUE;
}
}  // namespace

// Shows the form and runs its own message loop until a result is set, with the thread's other
// windows disabled. The return value is that result, or mrCancel when the program is quitting.
int Form::ShowModal() {
  CreateForm();
  if (modal_) throw std::logic_error("form is already shown modally");
  // A button that opened the form may still hold the mouse, which would keep clicks from reaching
  // the new window.
  ReleaseCapture();
  HWND previous = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
  // The form itself may already be visible, and it must stay usable.
  disabled.erase(std::remove(disabled.begin(), disabled.end(), hwnd_), disabled.end());
  for (HWND h : disabled) EnableWindow(h, FALSE);
  modal_ = true;
  // Cleared before the loop, or the result of an earlier run would end this one at once.
  modalResult_ = mrNone;
  Application& app = Application::Instance();
  try {
    Show();
    MSG msg;
    while (modalResult_ == mrNone) {
      BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got <= 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
        modalResult_ = mrCancel;
        break;
      }
      if (!app.PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  } catch (...) {
    // The other windows must be enabled on this path too, or the program would stop taking input.
    modal_ = false;
    for (HWND h : disabled) EnableWindow(h, TRUE);
    throw;
  }
  // Enable the others before hiding, so that activation goes back to them.
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  Hide();
  if (previous && IsWindow(previous)) SetActiveWindow(previous);
  modal_ = false;
  return modalResult_;
}

// Outside a modal run the value is just stored. During one, a result other than mrNone is a
// request: FormCloseQuery or a CloseAction of None can refuse it, and the value goes back to
// mrNone so that the loop continues.
void Form::SetModalResult(int r) {
  modalResult_ = r;
  if (r != mrNone && modal_) {
    // Ends the modal loop through the close query, as a close does.
    bool can = true;
    FormCloseQuery(can);
    if (!can) {
      modalResult_ = mrNone;
      return;
    }
    CloseAction action = CloseAction::Hide;
    FormClose(action);
    if (action == CloseAction::None) modalResult_ = mrNone;
    // The loop tests the result only after a message has arrived, so an empty one is posted to get
    // it past GetMessage.
    PostMessageA(hwnd_, WM_NULL, 0, 0);  // wake the loop
  }
}

void Form::Close() {
  if (!hwnd_) return;
  bool can = true;
  FormCloseQuery(can);
  if (!can) return;
  Application& app = Application::Instance();
  // The main form starts with Free and others with Hide. FormClose may change the value, and None
  // keeps the form open.
  CloseAction action = (!modal_ && app.mainForm_ == this) ? CloseAction::Free : CloseAction::Hide;
  FormClose(action);
  if (action == CloseAction::None) return;
  if (modal_) {
    // A result that is already set is kept; closing without one counts as cancel. ShowModal then
    // hides the form when its loop ends.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    PostMessageA(hwnd_, WM_NULL, 0, 0);
  } else {
    Hide();
    if (app.mainForm_ == this) app.Terminate();
  }
}

void Form::AddSystemMenuSeparator() {
  EnsureHandle();
  AppendMenuA(GetSystemMenu(hwnd_, FALSE), MF_SEPARATOR, 0, nullptr);
}

// IDs are compared without their low four bits in WM_SYSCOMMAND, so they must differ above those:
// 0x1010 and 0x1015 would reach the same handler, the one added first.
void Form::AddSystemMenuItem(UINT id, const std::string& text, std::function<void()> handler) {
  EnsureHandle();
  AppendMenuA(GetSystemMenu(hwnd_, FALSE), MF_STRING, id, text.c_str());
  sysMenu_.emplace_back(id, std::move(handler));
}

HintWindow* Form::Hints() {
  // Made on first use and owned by the form. Without a form window the result is null, so callers
  // have to test it.
  if (!hints_ && hwnd_) {
    hints_ = Application::Instance().MakeHintWindow();
    hints_->Create(hwnd_);
  }
  return hints_.get();
}

void Form::CancelHint() {
  if (hints_) hints_->Pop();
}

void Form::Paint(HDC) {}

// Shown (its page and every parent too) and enabled: only then can a key press it.
bool Form::Usable(const Control* c) const {
  return c && c->HandleAllocated() && CanTakeFocus(c->Handle());
}

void Form::RestoreFocus() {
  if (!hwnd_ || !IsWindowVisible(hwnd_) || IsIconic(hwnd_)) return;
  if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_) && CanTakeFocus(lastFocus_))
    ::SetFocus(lastFocus_);
  else if (!FocusFirst() && GetFocus() != hwnd_)
    ::SetFocus(hwnd_);
}

void Form::SetDefaultControl(Control* c, bool isDefault) {
  defaults_.erase(std::remove(defaults_.begin(), defaults_.end(), c), defaults_.end());
  if (c && isDefault) defaults_.push_back(c);
}

Control* Form::DefaultControl() const {
  for (Control* c : defaults_)
    if (Usable(c)) return c;
  return defaults_.empty() ? nullptr : defaults_.front();
}

// As the close button: pressed where there is one, else the window closes.
void Form::PressClose() {
  if (Usable(closeControl_))
    SendMessageA(closeControl_->Handle(), BM_CLICK, 0, 0);
  else
    Close();
}

long Form::AccessibleRole() const { return modal_ ? ROLE_SYSTEM_DIALOG : Control::AccessibleRole(); }

bool Form::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_CLOSE:
      PressClose();
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      if (wp) FormShow();
      return false;
    case WM_ACTIVATE: {
      // Forms keep their focused control over a deactivation, as dialogs do; the
      // default handling would put the focus on the form itself.
      // Wine may take the focus away before it tells the window it is no longer
      // active: a control remembered earlier stays remembered then.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return false;
      }
      result = CallDefault(msg, wp, lp);
      if (!HIWORD(wp)) RestoreFocus();  // not minimized
      FormActivate();
      return true;
    }
    case WM_SETFOCUS:
      // The form itself takes no keys: the focus goes on to its control, as a
      // dialog passes it on. Left on the form, or on nothing, every key is lost.
      RestoreFocus();
      return false;
    case WM_DESTROY:
      FormDestroy();
      return false;
    case WM_SIZE:
      Realign();
      FormResize();
      return false;
    case WM_DPICHANGED:
      ChangeDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp));
      result = 0;
      return true;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      if (PopupMenu::OwnerMessage(msg, lp, Dpi())) {
        result = TRUE;
        return true;
      }
      return Control::WndProc(msg, wp, lp, result);
    case DM_GETDEFID:
      if (Control* d = DefaultControl(); Usable(d)) {
        result = MAKELONG(d->Id(), DC_HASDEFID);
        return true;
      }
      return false;
    case WM_COMMAND: {
      // Enter and Esc from the dialog keys arrive without a control window.
      HWND from = reinterpret_cast<HWND>(lp);
      Control* target = nullptr;
      const bool fromKeys = !from || !FromHandle(from);
      if (fromKeys) {
        int id = LOWORD(wp);
        Control* byDefault = DefaultControl();
        if (byDefault && (id == IDOK || id == byDefault->Id()))
          target = byDefault;
        else if (Usable(cancelControl_) && (id == IDCANCEL || id == cancelControl_->Id()))
          target = cancelControl_;
      }
      if (target) {
        if (Usable(target)) SendMessageA(target->Handle(), BM_CLICK, 0, 0);
        result = 0;
        return true;
      }
      // Esc without a cancel button that can be pressed does what the window's
      // close button does.
      if (fromKeys && LOWORD(wp) == IDCANCEL) {
        PressClose();
        result = 0;
        return true;
      }
      return Control::WndProc(msg, wp, lp, result);
    }
    case WM_SYSCOLORCHANGE: {
      // The system sends it to top-level windows only; controls that cache
      // pictures in system colours (and the common controls) need it too.
      MSG change{nullptr, msg, wp, lp, 0, {}};
      EnumChildWindows(hwnd_, PassOn, reinterpret_cast<LPARAM>(&change));
      RepaintAll(hwnd_);
      return false;
    }
    case WM_SETTINGCHANGE:
      // High contrast switched on or off, among others: every surface again.
      RepaintAll(hwnd_);
      return false;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        PressClose();
        result = 0;
        return true;
      }
      for (auto& [id, handler] : sysMenu_) {
        if ((wp & 0xFFF0) == (id & 0xFFF0) && handler) {
          Guarded(handler);
          result = 0;
          return true;
        }
      }
      return false;
  }
  return Control::WndProc(msg, wp, lp, result);
}

// ---------------------------------------------------------------- HintWindow

HintWindow::~HintWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void HintWindow::CreateParams(Params&) {}

void HintWindow::Create(HWND owner) {
  // Derived classes can change the styles through CreateParams. With the class style left at 0,
  // the standard tooltip class is used directly.
  Params p;
  CreateParams(p);
  std::string cls = TOOLTIPS_CLASSA;
  if (p.ClassStyle) {
    // Same window procedure under our own class name, with the extra class style.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    char name[64];
    // The style is part of the name, so hint windows with the same style share one class: 0x20
    // gives "QuorvelHint20".
    wsprintfA(name, "QuorvelHint%X", p.ClassStyle);
    if (!GetClassInfoExA(ThisModule(), name, &wc)) {
      wc.cbSize = sizeof wc;
      if (GetClassInfoExA(nullptr, TOOLTIPS_CLASSA, &wc)) {
        wc.cbSize = sizeof wc;
        wc.style |= p.ClassStyle;
        wc.hInstance = ThisModule();
        wc.lpszClassName = name;
        RegisterClassExA(&wc);
      }
    }
    // If the class could not be registered, creation fails and hwnd_ stays null; the methods below
    // then do nothing.
    cls = name;
  }
  hwnd_ = CreateWindowExA(p.ExStyle, cls.c_str(), nullptr, p.Style, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ThisModule(), nullptr);
}

UINT HintWindow::ClassStyle() const {
  return hwnd_ ? static_cast<UINT>(GetClassLongPtrA(hwnd_, GCL_STYLE)) : 0;
}

namespace {
// Parent and control window together identify a tool, so updating must fill them exactly as adding
// did. The text is not copied here: the structure points into the string, which has to outlive the
// SendMessage call.
TOOLINFOA ToolFor(HWND control, const std::string& text) {
  TOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;  // understood by every version of the common controls
  // The tool is the control's whole window, and the tooltip subclasses it to see the mouse, so no
  // messages need relaying.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = GetParent(control);
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = const_cast<char*>(text.c_str());
  return ti;
}
}  // namespace

void HintWindow::AddTool(HWND control, const std::string& text) {
  if (!hwnd_ || !control) return;
  TOOLINFOA ti = ToolFor(control, text);
  SendMessageA(hwnd_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void HintWindow::UpdateTipText(HWND control, const std::string& text) {
  if (!hwnd_ || !control) return;
  TOOLINFOA ti = ToolFor(control, text);
  SendMessageA(hwnd_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void HintWindow::Pop() {
  if (hwnd_) SendMessageA(hwnd_, TTM_POP, 0, 0);
}

// ---------------------------------------------------------------- Timer

namespace {
// The timer callback receives just an ID, so this map leads from it back to the object. It holds
// running timers only: Start adds an entry and Stop removes it.
std::map<UINT_PTR, Timer*>& Timers() {
  static std::map<UINT_PTR, Timer*> timers;
  return timers;
}
}  // namespace

Timer::~Timer() { Stop(); }

void Timer::SetInterval(UINT ms) {
  if (ms == interval_) return;
  interval_ = ms;
  // Stopped first because Start ignores a timer that is running. The new interval counts from now,
  // not from the last tick.
  Stop();
  if (enabled_) Start();
}

void Timer::SetEnabled(bool e) {
  if (e == enabled_) return;  // enabling a running timer keeps its count
  enabled_ = e;
  if (e)
    Start();
  else
    Stop();
}

void Timer::Start() {
  // An interval of 0 means no ticks even when enabled; SetInterval starts the timer once it gets
  // another value.
  if (interval_ == 0 || id_) return;
  // With no window the system picks the ID, and ticks arrive through the thread's message loop, so
  // nothing fires while no messages are dispatched.
  id_ = SetTimer(nullptr, 0, interval_, Proc);
  if (id_) Timers()[id_] = this;
}

void Timer::Stop() {
  if (!id_) return;
  KillTimer(nullptr, id_);
  Timers().erase(id_);
  id_ = 0;
}

void CALLBACK Timer::Proc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  // KillTimer does not take back a tick that is already queued. Such a late one finds no entry
  // here and is dropped, even if the Timer object is gone.
  if (it == Timers().end()) return;
  Timer* t = it->second;
  if (t->OnTimer) Guarded(t->OnTimer);
}

}  // namespace ui
