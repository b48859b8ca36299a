// GUI test helpers.
#include "gui.h"

#include <algorithm>
#include <map>

namespace testsupport {

bool TypeKeys(HWND window, const std::vector<WORD>& keys, WORD held) {
  const bool ours = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  const bool front = WaitUntil([&] { return GetForegroundWindow() == window; }, 5000);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!front) return false;
  // Activated, the window puts its focus back as it handles the activation: a key
  // typed before that would reach nothing.
  if (ours) WaitUntil([] { return GetFocus() != nullptr; }, 2000);
  for (WORD key : keys) {
    std::vector<INPUT> in;
    auto add = [&](WORD vk, bool up) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      in.push_back(i);
    };
    if (held) add(held, false);
    add(key, false);
    add(key, true);
    if (held) add(held, true);
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    if (ours)
      PumpMessages(60);
    else
      Sleep(60);
  }
  return true;
}

namespace {
std::function<bool(MSG&)>& MessageFilter() {
  static std::function<bool(MSG&)> filter;
  return filter;
}
}  // namespace

void SetMessageFilter(std::function<bool(MSG&)> filter) { MessageFilter() = std::move(filter); }

// Runs at least one round, even for 0 ms. The unsigned subtraction stays right when the tick count
// wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
void PumpMessages(DWORD ms) {
  DWORD start = GetTickCount();
  MSG msg;
  do {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;  // tests never end their thread's loop
      // A filter that returns true has consumed the message, which is then neither translated nor
      // dispatched.
      if (MessageFilter() && MessageFilter()(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Sleeps until a message arrives or 5 ms pass, so the loop does not spin on an empty queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (GetTickCount() - start < ms);
}

bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!pred()) {
    // One last look after the time is up, as the condition may have come true during the final
    // pump.
    if (GetTickCount() - start >= timeoutMs) return pred();
    PumpMessages(5);
  }
  return true;
}

std::string WindowText(HWND h) {
  // WM_GETTEXT, unlike GetWindowText, also reads controls of other processes.
  LRESULT n = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
  // One more than the length for the closing null: "OK" needs 3 characters, and WM_GETTEXT returns
  // 2, to which the string is then cut.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  s.resize(static_cast<size_t>(
      SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()))));
  return s;
}

std::string WindowClass(HWND h) {
  char buf[256] = "";
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

namespace {
BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<ChildInfo>*>(lp)->push_back({h, WindowClass(h), WindowText(h)});
  return TRUE;
}
BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(h))
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}
// Climbs from h through its parents until top or the end of the chain; one hidden window on the
// way, such as an inactive page, hides h too.
bool Shown(HWND h, HWND top) {
  for (HWND w = h; w && w != top; w = GetParent(w))
    if (!IsWindowVisible(w)) return false;
  return true;
}
}  // namespace

std::vector<ChildInfo> ChildWindows(HWND top) {
  std::vector<ChildInfo> list;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::vector<std::string> ControlTexts(HWND top) {
  std::vector<std::string> texts;
  for (auto& c : ChildWindows(top))
    if (!c.text.empty() && Shown(c.hwnd, top)) texts.push_back(c.text);
  return texts;
}

HWND FindChild(HWND top, const std::string& text, const std::string& className) {
  for (auto& c : ChildWindows(top)) {
    if (c.text != text || !Shown(c.hwnd, top)) continue;
    if (!className.empty() && _stricmp(c.className.c_str(), className.c_str()) != 0) continue;
    return c.hwnd;
  }
  return nullptr;
}

HWND FindButton(HWND top, const std::string& caption) {
  HWND b = FindChild(top, caption, "Button");
  if (!b) {  // message boxes may put an accelerator ampersand in their captions
    for (auto& c : ChildWindows(top)) {
      std::string t = c.text;
      t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
      // A caption of "&Yes" is compared as "Yes" here; the exact comparison above has already
      // failed.
      if (t == caption && _stricmp(c.className.c_str(), "Button") == 0) b = c.hwnd;
    }
  }
  return b;
}

bool PressButton(HWND top, const std::string& caption) {
  HWND b = FindButton(top, caption);
  if (!b) return false;
  // Returns only when the click has been handled, so a modal box opened by it blocks the caller
  // until that box closes.
  SendMessageA(b, BM_CLICK, 0, 0);
  return true;
}

std::vector<HWND> ProcessWindows() {
  std::vector<HWND> list;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&list));
  return list;
}

// Takes x and y in top's client coordinates and goes down to the innermost visible child there.
// With a child at (10,20), the point (15,30) becomes (5,10) in it. The returned window may already
// be destroyed by the click.
HWND ClickAt(HWND top, int x, int y, UINT downMsg) {
  HWND target = top;
  POINT pt{x, y};
  for (;;) {
    HWND child = ChildWindowFromPointEx(target, pt, CWP_SKIPINVISIBLE);
    if (!child || child == target) break;
    MapWindowPoints(target, child, &pt, 1);
    target = child;
  }
  WPARAM keys = downMsg == WM_LBUTTONDOWN   ? MK_LBUTTON
                : downMsg == WM_RBUTTONDOWN ? MK_RBUTTON
                                            : MK_MBUTTON;
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageA(target, downMsg, keys, at);
  if (IsWindow(target)) SendMessageA(target, downMsg + 1, 0, at);  // the matching button-up
  return target;
}

namespace {
// A timer callback receives only the timer's id, so this map leads from the id back to its
// watcher.
std::map<UINT_PTR, WindowWatcher*>& Watchers() {
  static std::map<UINT_PTR, WindowWatcher*> w;
  return w;
}
}  // namespace

WindowWatcher::WindowWatcher(Handler onNewWindow, UINT periodMs)
    : handler_(std::move(onNewWindow)), known_(ProcessWindows()) {
  // The timer has no window, so Tick runs when this thread dispatches messages. A modal box's own
  // loop does that too, which lets the handler act on a box that blocks the test.
  timer_ = SetTimer(nullptr, 0, periodMs, Tick);
  Watchers()[timer_] = this;
}

WindowWatcher::~WindowWatcher() {
  KillTimer(nullptr, timer_);
  Watchers().erase(timer_);
}

void CALLBACK WindowWatcher::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Watchers().find(id);
  // A tick already queued when the timer was killed can still arrive; its id is no longer in the
  // map, so it is ignored.
  if (it != Watchers().end()) it->second->Poll();
}

void WindowWatcher::Poll() {
  if (busy_) return;  // the handler's own messages may bring us back here
  busy_ = true;
  for (HWND h : ProcessWindows()) {
    if (std::find(known_.begin(), known_.end(), h) != known_.end()) continue;
    // Noted as known and recorded in seen_ before the handler runs, since the handler may close
    // the window and its texts could not be read afterwards.
    known_.push_back(h);
    Seen s{h, WindowText(h), WindowClass(h), ControlTexts(h), {}, {}, GetTickCount()};
    GetWindowRect(h, &s.rect);
    GetClientRect(h, &s.client);
    seen_.push_back(s);
    if (handler_) handler_(h);
  }
  busy_ = false;
}

}  // namespace testsupport
