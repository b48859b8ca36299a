// Drives another program from outside its process, as a user would: finds its
// top-level windows by caption, reads texts, presses buttons by their captions.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

class ExternalApp {
 public:
  ExternalApp() = default;
  ~ExternalApp();  // ends the program if it still runs
  ExternalApp(const ExternalApp&) = delete;
  ExternalApp& operator=(const ExternalApp&) = delete;

  bool Start(const std::string& exe);
  // A visible top-level window of the program whose caption is exactly caption.
  HWND WaitWindow(const std::string& caption, int timeoutMs = 20000) const;
  // Waits until the program has ended; its exit code, or -1 on time-out.
  int WaitExit(int timeoutMs = 20000);
  bool Running() const;

  // The visible top-level windows of the program (captions).
  std::vector<std::string> WindowCaptions() const;

 private:
  PROCESS_INFORMATION pi_{};
};

std::string WindowText(HWND h);
// A child (at any depth) whose window text is exactly text, or null.
HWND FindChildByText(HWND parent, const std::string& text);
// Waits until such a child exists and is visible.
HWND WaitChild(HWND parent, const std::string& text, int timeoutMs = 20000);
// The texts of all children, in Z order (labels, buttons, a message box's text).
std::vector<std::string> ChildTexts(HWND parent);
// Presses a button without waiting for what it starts (a modal box, a long run).
void PressButton(HWND button);
// Presses the child button captioned text; false when there is none.
bool PressButton(HWND parent, const std::string& text);

}  // namespace testsupport
