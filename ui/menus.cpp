// The pop-up menu of controls.h, but for its owner's messages (controls.cpp,
// which every form's window asks): apart, so that a program that shows no menu
// carries none of it.
#include "controls.h"

#include <set>

namespace ui {

// ---------------------------------------------------------------- PopupMenu

PopupMenu::PopupMenu() { Live().insert(this); }

PopupMenu::~PopupMenu() {
  Live().erase(this);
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

}  // namespace ui
