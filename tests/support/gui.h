// GUI test helpers: watch for new top-level windows of this process (a modal box,
// a message box) while code runs, read their captions and control texts, press
// their buttons, and wait while pumping messages.
//
//   testsupport::WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Ok"); });
//   DKMsgBox("Warning", "Disk is full");          // returns once the watcher pressed Ok
//   ASSERT_EQ(watch.Windows().size(), 1u);
//   EXPECT_EQ(watch.Windows()[0].caption, "Warning");
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Handles the thread's messages for about ms milliseconds.
void PumpMessages(DWORD ms);
// What the program's own message loop does before dispatching (its dialog keys,
// e.g. ui::Application::PreTranslate): PumpMessages does it too, so that keys
// typed while a test pumps reach the windows as they would in the program. True
// from the filter: the message was handled.
void SetMessageFilter(std::function<bool(MSG&)> filter);
// Pumps until pred() holds or timeoutMs pass; returns pred().
bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs = 5000);

std::string WindowText(HWND h);
std::string WindowClass(HWND h);

struct ChildInfo {
  HWND hwnd;
  std::string className;
  std::string text;
};
// Every descendant window, in z-order per level.
std::vector<ChildInfo> ChildWindows(HWND top);
// The non-empty texts of the visible descendants.
std::vector<std::string> ControlTexts(HWND top);
// A visible descendant whose text is exactly text (and of that class, when given).
HWND FindChild(HWND top, const std::string& text, const std::string& className = "");
// The visible button with this caption (a message box's "&Yes" also as "Yes"), or null.
HWND FindButton(HWND top, const std::string& caption);
// Presses the visible button with this caption (BM_CLICK); false when there is none.
bool PressButton(HWND top, const std::string& caption);
// The visible top-level windows of this process.
std::vector<HWND> ProcessWindows();

// Keys through the system's input queue, as the keyboard gives them: each is
// pressed and released (with held, e.g. VK_SHIFT or VK_CONTROL, down around it)
// and reaches the focused control of window, which is brought to the front
// first (other test programs share the screen). When window is this thread's,
// its messages are handled after each key. False when it could not be brought
// to the front.
bool TypeKeys(HWND window, const std::vector<WORD>& keys, WORD held = 0);

// Sends a mouse press and release to the window that a click at this point of
// top's client area reaches (the deepest visible child under it), as the
// system would route it.
HWND ClickAt(HWND top, int clientX, int clientY, UINT downMsg = WM_LBUTTONDOWN);

// While alive, polls (on a thread timer, so it runs inside any modal loop) for
// visible top-level windows of this process that did not exist when it started.
// Each new window is recorded once and handed to the handler.
class WindowWatcher {
 public:
  using Handler = std::function<void(HWND)>;
  explicit WindowWatcher(Handler onNewWindow = nullptr, UINT periodMs = 20);
  ~WindowWatcher();
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;

  struct Seen {
    HWND hwnd;
    std::string caption;
    std::string className;
    std::vector<std::string> texts;  // ControlTexts when first seen
    RECT rect;                       // window rectangle on the screen
    RECT client;                     // client rectangle
    DWORD tick;                      // GetTickCount when first seen
  };
  const std::vector<Seen>& Windows() const { return seen_; }
  // Looks now, without waiting for the timer.
  void Poll();

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  Handler handler_;
  std::vector<HWND> known_;
  std::vector<Seen> seen_;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
};

}  // namespace testsupport
