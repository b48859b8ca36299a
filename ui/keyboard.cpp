// The keyboard side of forms: where the focus may rest, tab stops and the
// containers Tab walks into.
#include "ui.h"

#include <algorithm>

namespace ui {

namespace {

// Shown and enabled, itself and every container up to (not including) top.
bool OpenUpTo(HWND h, HWND top) {
  for (; h && h != top; h = GetParent(h)) {
    const LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
    if (!(style & WS_CHILD)) return false;  // another top-level window
  }
  return h == top;
}

// The first tab stop below container in Tab order (z-order, depth first), skipping
// hidden and disabled windows and all they hold.
HWND FirstStopIn(HWND container) {
  for (HWND h = GetWindow(container, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    if (style & WS_TABSTOP) return h;
    if (HWND inner = FirstStopIn(h)) return inner;
  }
  return nullptr;
}

}  // namespace

void Control::SetTabStop(bool t) {
  tabStop_ = t ? 1 : 0;
  if (!hwnd_) return;
  LONG_PTR style = GetWindowLongPtrA(hwnd_, GWL_STYLE);
  style = t ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrA(hwnd_, GWL_STYLE, style);
  if (t) OpenContainersToTab();
}

bool Control::TabStop() const {
  if (hwnd_) return (GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_TABSTOP) != 0;
  return tabStop_ == 1;
}

// Only containers that hold a tab stop are walked into: one that holds none would
// give the walk nothing to stop at.
void Control::OpenContainersToTab() {
  for (Control* c = parent_; c && c->hwnd_ && c->parent_; c = c->parent_) {
    const LONG_PTR ex = GetWindowLongPtrA(c->hwnd_, GWL_EXSTYLE);
    if (ex & WS_EX_CONTROLPARENT) break;
    SetWindowLongPtrA(c->hwnd_, GWL_EXSTYLE, ex | WS_EX_CONTROLPARENT);
  }
}

bool Control::HoldsFocus() const {
  HWND focus = GetFocus();
  return hwnd_ && focus && (focus == hwnd_ || IsChild(hwnd_, focus));
}

bool Form::CanTakeFocus(HWND h) const { return hwnd_ && h != hwnd_ && OpenUpTo(h, hwnd_); }

bool Form::FocusFirst(HWND within) {
  if (!hwnd_) return false;
  if (!within) within = hwnd_;
  HWND first = FirstStopIn(within);
  if (!first && within != hwnd_) first = FirstStopIn(hwnd_);
  if (!first) return false;
  ::SetFocus(first);
  return true;
}

void Form::KeepFocusUsable(bool lost) {
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return;
  HWND focus = GetFocus();
  if (!focus && (lost || GetActiveWindow() == hwnd_)) {
    FocusFirst();
    return;
  }
  if (!HoldsFocus()) return;  // not ours
  if (focus != hwnd_ && CanTakeFocus(focus)) return;
  if (!FocusFirst() && focus != hwnd_) ::SetFocus(hwnd_);
}

// The menu bar's keys, and Alt+Space for a window without a title bar. True: the
// key was handled here.
bool Form::MenuKey(const MSG& m) {
  const UINT msg = m.message;
  const WPARAM key = m.wParam;
  const bool borderless = Border == BorderStyle::None;
  if (msg == WM_SYSKEYDOWN && key == VK_MENU) {
    if (!(m.lParam & 0x40000000)) altAlone_ = true;
    return false;
  }
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) altAlone_ = false;
  if (msg == WM_SYSKEYDOWN && key == VK_SPACE && borderless && Icons.SystemMenu) {
    ShowSystemMenu();
    return true;
  }
  if (msg == WM_SYSCHAR && key == ' ' && borderless) return true;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  // Shift+F10 asks the focused control for its context menu, as the Menu key
  // does, and takes the window into no menu mode.
  if ((msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) && key == VK_F10 && shift) {
    if (msg == WM_SYSKEYDOWN && GetFocus())
      SendMessageA(GetFocus(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetFocus()), -1);
    return true;
  }
  // A lone Alt and F10: the system would take them into its menu mode.
  const bool menuKeyUp = (msg == WM_SYSKEYUP && key == VK_MENU && altAlone_) ||
                         (msg == WM_SYSKEYDOWN && key == VK_F10 && !shift);
  if (msg == WM_SYSKEYUP && key == VK_MENU) altAlone_ = false;
  if (menuKeyUp) {
    if (menuButtons_.empty()) return borderless;
    for (Control* b : menuButtons_)
      if (Usable(b)) {
        HWND focus = GetFocus();
        if (std::find_if(menuButtons_.begin(), menuButtons_.end(), [&](Control* c) {
              return c->Handle() == focus;
            }) == menuButtons_.end())
          beforeMenu_ = focus;
        b->SetFocus();
        break;
      }
    return true;
  }
  if (msg == WM_SYSKEYUP && key == VK_F10 && !shift) return !menuButtons_.empty() || borderless;
  if (msg != WM_KEYDOWN || menuButtons_.empty()) return false;
  const HWND focus = GetFocus();
  const auto at = std::find_if(menuButtons_.begin(), menuButtons_.end(),
                               [&](Control* c) { return c->Handle() == focus; });
  if (at == menuButtons_.end()) return false;
  const int n = static_cast<int>(menuButtons_.size());
  const int index = static_cast<int>(at - menuButtons_.begin());
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      menuButtons_[static_cast<size_t>((index + (key == VK_LEFT ? n - 1 : 1)) % n)]->SetFocus();
      return true;
    case VK_DOWN:
    case VK_UP:
      SendMessageA(focus, BM_CLICK, 0, 0);
      return true;
    case VK_ESCAPE:
      if (beforeMenu_ && IsWindow(beforeMenu_) && CanTakeFocus(beforeMenu_))
        ::SetFocus(beforeMenu_);
      else
        FocusFirst();
      beforeMenu_ = nullptr;
      return true;
  }
  return false;
}

void Form::MenuArrow(Control* from, int direction) {
  if (!direction) return;
  const auto at = std::find(menuButtons_.begin(), menuButtons_.end(), from);
  if (at == menuButtons_.end()) return;
  const int n = static_cast<int>(menuButtons_.size());
  const int index = static_cast<int>(at - menuButtons_.begin());
  Control* next = menuButtons_[static_cast<size_t>((index + (direction < 0 ? n - 1 : 1)) % n)];
  if (!Usable(next)) return;
  next->SetFocus();
  SendMessageA(next->Handle(), BM_CLICK, 0, 0);
}

// The system menu at the window's top-left corner; the command chosen is sent as
// the system's own menu sends it.
void Form::ShowSystemMenu() {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (!menu) return;
  POINT p{0, 0};
  ClientToScreen(hwnd_, &p);
  const UINT cmd = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd_,
      nullptr));
  if (cmd) PostMessageA(hwnd_, WM_SYSCOMMAND, cmd, 0);
}

}  // namespace ui
