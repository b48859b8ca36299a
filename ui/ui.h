// Our small form and component layer over Win32: the application object, forms and
// the base of every control. The controls themselves are in controls.h, the
// borderless-window pieces in look.h. See README.md for how to write a new control.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dpi.h"

namespace ui {

// ---------------------------------------------------------------- basic types

// Colours are COLORREF values (0x00BBGGRR). The system colours below are resolved
// when painting; they are not valid COLORREFs.
using Color = COLORREF;
constexpr Color clBlack = RGB(0, 0, 0);
constexpr Color clWhite = RGB(255, 255, 255);
constexpr Color clSilver = RGB(192, 192, 192);
constexpr Color clGray = RGB(128, 128, 128);
constexpr Color clFuchsia = RGB(255, 0, 255);
constexpr Color clBtnFace = 0x80000000 | COLOR_BTNFACE;
constexpr Color clWindowText = 0x80000000 | COLOR_WINDOWTEXT;
constexpr Color clWindow = 0x80000000 | COLOR_WINDOW;
// The product's own colours: section headers, the menu bar and their frames; the
// descriptive labels' text.
constexpr Color clBrandRed = 327876;  // red 196, green 0, blue 5
constexpr Color clDescText = 7630940;  // red 92, green 112, blue 116
COLORREF ResolveColor(Color c);

// High contrast. Under it every surface the layer paints takes the system's
// colours: the page's colours (COLOR_WINDOW/WINDOWTEXT) for a white or other
// surface, the caption's (ACTIVECAPTION/CAPTIONTEXT) for the black strips and
// edges, the highlight's for the brand red, a system colour stays itself; and a
// text takes the text colour that goes with the surface under it, so it never
// vanishes. Without it the colours are the ones asked for.
bool HighContrast();
// For a platform that cannot switch high contrast on (Wine has no
// SPI_SETHIGHCONTRAST): 1 on, 0 off, -1 as the system says.
void OverrideHighContrast(int on);
struct Colors {
  COLORREF Back, Text;
};
// A surface of colour back with text of colour text on it, as painted now.
Colors PaintColors(Color back, Color text);
// A line or outline of this colour, as painted now.
COLORREF LineColor(Color c);
// Repaints a window and everything in it (system colours or high contrast changed).
void RepaintAll(HWND window);

struct Font {
  std::string Name = "MS Sans Serif";
  int Size = 8;  // points; the character height is Size * 96 / 72 (8 pt -> 11 px) at 96 DPI
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  Color FontColor = clWindowText;
  int PixelHeight() const;
  // The character height at a resolution: the points themselves converted, not
  // the 96-DPI pixels scaled, which would round twice and grow the text faster
  // than the controls around it.
  int PixelHeightAt(int dpi) const { return MulDiv(Size, dpi, 72); }
  bool operator==(const Font&) const = default;
};

struct Bounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  RECT ToRect() const { return {Left, Top, Left + Width, Top + Height}; }
};

enum class Align { None, Top, Bottom, Left, Right, Client };
enum class MouseButton { Left, Right, Middle };
enum class Cursor { Default, HourGlass };

// Modal results, as the buttons of a modal form set them.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// RAII for a GDI object.
template <class H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H h) : h_(h) {}
  ~GdiObject() { reset(); }
  GdiObject(GdiObject&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  void reset(H h = nullptr) {
    if (h_) DeleteObject(h_);
    h_ = h;
  }
  H release() {
    H h = h_;
    h_ = nullptr;
    return h;
  }
  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  H h_ = nullptr;
};

class Form;
class Control;
class HintWindow;

// ---------------------------------------------------------------- Application

// One per module (program or DLL). Runs the message loop and catches what
// escapes an event handler: the default error report shows the error's text in
// a message box with the program title as caption and the error icon.
class Application {
 public:
  static Application& Instance();

  std::string Title;

  // Common controls (list view, progress bar, tooltips); called once at start.
  void Initialize();
  // Runs the message loop until the main form closes (the first form passed here).
  void Run(Form& mainForm);
  // Handles every message waiting in the queue, then returns.
  void ProcessMessages();
  // Ends the message loop (WM_QUIT).
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Call inside a catch block: shows the default error report for the current exception.
  void HandleException();
  // Shows the default error report for a message.
  void ShowException(const std::string& message);

  // The program's mouse cursor (hourglass or default), over all its windows.
  void SetCursor(Cursor c);
  Cursor GetCursor() const { return cursor_; }

  // The hint (tooltip) window class: every form builds its hint window from it.
  using HintWindowFactory = std::function<std::unique_ptr<HintWindow>()>;
  template <class T>
  void SetHintWindowClass() {
    hintFactory_ = [] { return std::unique_ptr<HintWindow>(new T()); };
  }
  std::unique_ptr<HintWindow> MakeHintWindow() const;

  // Forms that live from start-up to the end of the program: built, FormCreate called, kept.
  template <class T, class... A>
  T& CreateForm(A&&... args);

  Form* MainForm() const { return mainForm_; }
  // Module whose resources are loaded by name (the program, or the DLL that links us).
  HINSTANCE ResourceModule() const { return instance_; }
  void SetResourceModule(HINSTANCE h) { instance_ = h; }

  // Called by the message loops: dialog keys (Tab, Enter, Esc), the menu keys,
  // Alt+Space and F1 for our forms.
  bool PreTranslate(MSG& msg);
  // Opens the help at a topic (F1 on a form that has one); unset, F1 does nothing.
  std::function<void(const std::string& topic)> ShowHelpTopic;

 private:
  Application();
  bool terminated_ = false;
  Cursor cursor_ = Cursor::Default;
  Form* mainForm_ = nullptr;
  HINSTANCE instance_;
  HintWindowFactory hintFactory_;
  std::vector<std::unique_ptr<Form>> forms_;
  friend class Form;
};

// Runs a handler; what escapes it goes to the default error report.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    Application::Instance().HandleException();
  }
}

// ---------------------------------------------------------------- Control

// Base of every control and of Form. Owns one window (HWND). Properties set
// before the window exists are kept and applied when it is made; setters after
// that change the window at once.
//
// Messages reach the object two ways:
//  - its own messages through WndProc (controls of system classes are subclassed);
//  - notifications the parent receives about it (WM_COMMAND, WM_NOTIFY,
//    WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*) are handed to its Notify.
class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Makes the window as a child of parent at the given place, with its caption.
  void Create(Control& parent, Bounds b, const std::string& caption = "");
  void Create(Control& parent, int x, int y, int w, int h, const std::string& caption = "") {
    Create(parent, Bounds{x, y, w, h}, caption);
  }
  HWND Handle() const { return hwnd_; }
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  Control* Parent() const { return parent_; }
  Form* ParentForm() const;
  // The control object of a window made by this layer, or null.
  static Control* FromHandle(HWND h);

  // Place and size (in the parent's client coordinates), in 96-DPI units: the
  // window itself is made and moved at the resolution of its form (Dpi).
  Bounds GetBounds() const { return bounds_; }
  void SetBounds(Bounds b);
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width; }
  int Height() const { return bounds_.Height; }
  // Docks the control to a side of its parent; the parent re-arranges on resize.
  void SetAlign(Align a);
  Align GetAlign() const { return align_; }
  // The area the control's children use (client area), in 96-DPI units.
  virtual RECT ClientRect() const;
  // The resolution the control is drawn at: its form's.
  int Dpi() const;
  // 96-DPI units to this control's pixels.
  int Scaled(int value) const { return ScaleTo(value, Dpi()); }

  std::string Caption() const;
  virtual void SetCaption(const std::string& text);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  void SetFocus();
  // Whether Tab stops at the control; by default as its kind has it (buttons,
  // check boxes, edits and lists do). Set it before Create or after.
  void SetTabStop(bool t);
  bool TabStop() const;
  // Tab reaches this control (a window's title strip, its menu bar) after the
  // window's content, which gets the focus first; set on a form's own children.
  void SetTabOrderLast() { tabLast_ = true; }
  const Font& GetFont() const { return font_; }
  virtual void SetFont(const Font& f);
  Color GetColor() const { return color_; }
  // Whether the keyboard focus is on this control or inside it.
  bool HoldsFocus() const;
  // Virtual: controls that cache pictures in their background colour rebuild them.
  virtual void SetColor(Color c);
  // Tooltip text, shown when ShowHint is on (set it after Create or before).
  virtual void SetHint(const std::string& hint);
  const std::string& Hint() const { return hint_; }
  void Invalidate();
  // No drawing between the two (WM_SETREDRAW); the end repaints the whole control.
  void BeginUpdate();
  void EndUpdate();
  int Id() const { return id_; }
  // The colour actually painted: the parent's while the control follows it.
  Color EffectiveColor() const;

  // Events common to controls that take the mouse (x, y in 96-DPI units).
  std::function<void(MouseButton, int x, int y)> OnMouseDown;
  std::function<void()> OnClick;

  // What screen readers are told (MSAA), where the system's own answer is not
  // enough: a name of its own, or the caption of the control that labels it
  // (a header, a label); a role (ROLE_SYSTEM_...); state bits added to the
  // system's (STATE_SYSTEM_...), asked each time.
  void SetAccessibleName(const std::string& name) { accName_ = name; }
  void SetAccessibleLabel(const Control* label) { accLabel_ = label; }
  void SetAccessibleRole(long role) { accRole_ = role; }
  std::function<long()> AccessibleState;
  // The name given (own, else the label's caption); "" when the system's holds.
  std::string AccessibleName() const;
  // A graphic control has no window of its own: its parent paints it, beneath the
  // parent's child windows, and hands it the mouse presses in its area. Screen
  // readers do not meet it. Its place in the parent's client pixels:
  bool IsGraphic() const { return graphic_; }
  RECT GraphicRect() const { return graphicRect_; }

 protected:
  // What kind of window to make. Called once from Create.
  struct CreateParams {
    std::string ClassName;  // a system class, or empty for our own painted class
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
  };
  virtual void CreateParamsFor(CreateParams& p) = 0;
  // After the window exists: send the control its settings.
  virtual void HandleCreated() {}
  // Its own messages. Return true with result set to answer a message; false passes it on.
  virtual bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // A notification its parent received about it.
  virtual bool Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // Paint for our own painted classes (ClassName empty).
  virtual void Paint(HDC) {}
  // Paint of a graphic control, into r of its parent's device context.
  virtual void PaintGraphic(HDC, const RECT& r) { (void)r; }
  // The role screen readers are told; 0: the system's.
  virtual long AccessibleRole() const { return accRole_; }
  // The form moved to a monitor of another resolution; font and place are
  // already scaled. Controls with pixel sizes of their own scale them here.
  virtual void DpiChanged(int oldDpi) { (void)oldDpi; }
  // Fires OnClick guarded; controls call it for their click notification.
  void DoClick();

  // For containers: docks aligned children into the client area.
  void Realign();
  // Moves the window to bounds_ at the current resolution.
  void PlaceWindow();
  // Hands notifications about children to them; containers call it from WndProc.
  bool ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  HFONT FontHandle();
  HBRUSH BackBrush();
  LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  Bounds bounds_;
  Align align_ = Align::None;
  bool visible_ = true;
  bool enabled_ = true;
  bool ownClass_ = false;
  bool parentColor_ = true;  // background follows the parent's until SetColor
  bool parentFont_ = true;
  int tabStop_ = -1;  // -1: as the kind has it
  bool tabLast_ = false;
  long accRole_ = 0;      // SetAccessibleRole's; 0: the kind's
  bool graphic_ = false;  // set by the constructor of a graphic control
  RECT graphicRect_{};
  std::string caption_;
  std::string hint_;
  Font font_;
  Color color_ = clBtnFace;
  int id_;

 private:
  static LRESULT CALLBACK OwnClassProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void ApplyFont();
  void AddHintTool();
  void PaintGraphics(HDC dc);
  bool PressOnGraphic(UINT msg, LPARAM lp);
  void SetGraphicRect(const RECT& r);
  bool AnswerGetObject(WPARAM wp, LPARAM lp, LRESULT& result);
  std::string accName_;
  const Control* accLabel_ = nullptr;
  // After the window became a tab stop: its containers let Tab walk into them.
  void OpenContainersToTab();
  // Scales the fonts and places of the children, then docks them again.
  void RescaleChildren(int oldDpi);
  GdiObject<HFONT> hfont_;
  Font hfontFor_;
  int hfontDpi_ = 0;
  GdiObject<HBRUSH> brush_;
  COLORREF brushFor_ = 0xFFFFFFFF;
  friend class Form;
};

// ---------------------------------------------------------------- Form

enum class BorderStyle {
  None,        // no frame, no title bar (the borderless windows)
  Single,      // fixed frame with title bar
  Sizeable,    // sizeable frame with title bar
  Dialog,      // fixed dialog frame
  ToolWindow,  // fixed frame with a small title bar
};
enum class Position { Designed, ScreenCenter };
enum class CloseAction { None, Hide, Free };
struct BorderIcons {
  bool SystemMenu = true, Minimize = true, Maximize = true;
};

// A top-level window. Derive a class per window, put its controls in as members,
// create them in the constructor, and override the Form* handlers it needs.
class Form : public Control {
 public:
  Form();
  ~Form() override;

  // Settings; set them before the window is first shown (Create makes it hidden).
  BorderStyle Border = BorderStyle::Sizeable;
  BorderIcons Icons;
  Position Placement = Position::Designed;
  bool StayOnTop = false;
  bool AlphaBlend = false;  // per-window opacity (layered window)
  BYTE AlphaBlendValue = 255;
  bool ShowHint = true;

  // Makes the (hidden) window; called by the constructor of the derived form or
  // by the first Show. Runs FormCreate once.
  void CreateForm();
  void SetClientSize(int w, int h);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetCaption(const std::string& text) override;
  void SetOpacity(BYTE value);  // AlphaBlend on with this value
  void CenterOnScreen();
  void MoveTo(int screenX, int screenY);  // top-left corner of the window

  void Show();
  void Hide();
  // Shows the form modally: disables the program's other windows, runs its own
  // loop and returns when the form closes (the ModalResult).
  int ShowModal();
  // Asks FormCloseQuery, then FormClose; hides (or ends the modal loop, or the program).
  void Close();
  bool IsModal() const { return modal_; }
  int GetModalResult() const { return modalResult_; }
  // Setting a non-zero result on a modal form closes it.
  void SetModalResult(int r);

  // The window's system menu: appends a separator / a command item.
  void AddSystemMenuSeparator();
  void AddSystemMenuItem(UINT id, const std::string& text, std::function<void()> handler);

  // The hint window of this form (built from the application's hint window class).
  HintWindow* Hints();
  void CancelHint();

  // The buttons that Enter presses (Button::SetDefault sets them): the first of
  // them that can be seen and used, so each page of a notebook may have its own;
  // a default button on a hidden page does not count.
  void SetDefaultControl(Control* c, bool isDefault = true);
  Control* DefaultControl() const;
  // The button Esc presses while it can be used (Button::SetCancel); when it
  // cannot, Esc does what the close button does.
  void SetCancelControl(Control* c) { cancelControl_ = c; }
  // The button that closes the window (a title strip's): Esc without a usable
  // cancel button and the system menu's Close press it.
  void SetCloseControl(Control* c) { closeControl_ = c; }
  // The buttons of a menu bar, left to right: F10 and a lone Alt put the focus on
  // the first, Left and Right move between them (also from a menu popped up from
  // one: PopupMenu::Popup), Down presses one, Esc goes back where the focus was.
  void SetMenuButtons(std::vector<Control*> buttons) { menuButtons_ = std::move(buttons); }
  // After a menu button was pressed: the arrow that closed its menu (-1, 1; 0 none)
  // moves to the next button and presses it.
  void MenuArrow(Control* from, int direction);
  // The help topic of what the form shows now (F1); "" for none.
  std::string HelpTopic;
  virtual std::string CurrentHelpTopic() { return HelpTopic; }

  // The keyboard focus is always on a control that can take it: shown (with all
  // its containers) and enabled. A focus left on a hidden control makes the
  // system's dialog keys walk the window for ever.
  // Puts the focus on the first such control of within (a container of this
  // form, or the whole form), in Tab order; false when there is none.
  bool FocusFirst(HWND within = nullptr);
  // Moves a focus that cannot stay where it is to the first control of the form.
  // lost: the focus was in this form and the system took it away (a focused
  // control disabled or hidden leaves no window focused).
  void KeepFocusUsable(bool lost = false);
  // Whether a control (window) of this form can take the focus now.
  bool CanTakeFocus(HWND h) const;

 protected:
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormActivate() {}
  virtual void FormCloseQuery(bool& canClose) { (void)canClose; }
  virtual void FormClose(CloseAction& action) { (void)action; }
  virtual void FormDestroy() {}
  virtual void FormResize() {}

  void CreateParamsFor(CreateParams& p) override;
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void Paint(HDC dc) override;

 private:
  void EnsureHandle();
  void ApplyFormStyles();
  void ChangeDpi(int dpi, const RECT* suggested);
  bool Usable(const Control* c) const;
  bool MenuKey(const MSG& msg);
  // The focus back on the control that had it, or the first one.
  void RestoreFocus();
  void ShowSystemMenu();
  void PressClose();
  long AccessibleRole() const override;
  bool created_ = false;
  int clientW_ = 320, clientH_ = 240;  // 96-DPI units
  int dpi_ = 0;                        // 0 until the window exists
  bool modal_ = false;
  int modalResult_ = mrNone;
  bool shownOnce_ = false;
  std::unique_ptr<HintWindow> hints_;
  HWND lastFocus_ = nullptr;  // the control that had the focus last
  std::vector<Control*> defaults_;
  Control* cancelControl_ = nullptr;
  Control* closeControl_ = nullptr;
  std::vector<Control*> menuButtons_;
  HWND beforeMenu_ = nullptr;  // where the focus was before F10 or Alt
  bool altAlone_ = false;      // Alt is down and no other key came since
  std::vector<std::pair<UINT, std::function<void()>>> sysMenu_;
  friend class Application;
  friend class Control;
};

template <class T, class... A>
T& Application::CreateForm(A&&... args) {
  auto form = std::make_unique<T>(std::forward<A>(args)...);
  T& ref = *form;
  ref.CreateForm();
  forms_.push_back(std::move(form));
  return ref;
}

// ---------------------------------------------------------------- HintWindow

// The tooltip window of a form. A derived class may change how the window is
// made (CreateParams): class style, style, extended style.
class HintWindow {
 public:
  virtual ~HintWindow();
  struct Params {
    UINT ClassStyle = 0;
    DWORD Style = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX;
    DWORD ExStyle = WS_EX_TOPMOST;
  };
  // Makes the tooltip window owned by owner.
  void Create(HWND owner);
  HWND Handle() const { return hwnd_; }
  // The class style the window was made with (the registered class's).
  UINT ClassStyle() const;
  void AddTool(HWND control, const std::string& text);
  void UpdateTipText(HWND control, const std::string& text);
  void Pop();

 protected:
  virtual void CreateParams(Params& p);

 private:
  HWND hwnd_ = nullptr;
};

// ---------------------------------------------------------------- Timer

// A timer of the user-interface thread; OnTimer runs from the message loop.
// Enabling a running timer does not restart its count.
class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  void SetInterval(UINT ms);
  UINT Interval() const { return interval_; }
  // An interval of 0 never fires.
  void SetEnabled(bool e);
  bool Enabled() const { return enabled_; }
  std::function<void()> OnTimer;

 private:
  static void CALLBACK Proc(HWND, UINT, UINT_PTR, DWORD);
  void Start();
  void Stop();
  bool enabled_ = false;
  UINT interval_ = 1000;
  UINT_PTR id_ = 0;
};

// In WM_GETDLGCODE (lp): whether the dialog keys ask about a press of Enter, which
// a control that wants it answers with DLGC_WANTMESSAGE.
inline bool AsksAboutEnter(LPARAM lp) {
  const auto* m = reinterpret_cast<const MSG*>(lp);
  return m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN;
}

// Loads a bitmap resource by name from the application's resource module.
HBITMAP LoadBitmapResource(const std::string& name);
// The colour a bitmap leaves out where it is drawn transparent: its bottom-left
// pixel's. The bitmap must not be selected into a device context.
COLORREF TransparentColor(HBITMAP bitmap);

}  // namespace ui
