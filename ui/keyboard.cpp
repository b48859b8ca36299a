// The keyboard side of forms: where the focus may rest, tab stops and the
// containers Tab walks into.
#include "ui.h"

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

}  // namespace ui
