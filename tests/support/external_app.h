// Drives another program from outside its process, as a user would: finds its
// top-level windows by caption, reads texts, presses buttons by their captions.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/gui.h"

namespace testsupport {

class ExternalApp {
 public:
  ExternalApp() = default;
  ~ExternalApp();  // ends the program if it still runs
  ExternalApp(const ExternalApp&) = delete;
  ExternalApp& operator=(const ExternalApp&) = delete;

  // Starts exe in folder (the caller's current folder when empty).
  bool Start(const std::string& exe, const std::string& folder = "");
  // Starts exe with arguments (appended to its quoted path).
  bool StartWith(const std::string& exe, const std::string& arguments,
                 const std::string& folder = "");
  // Starts a whole command line as the shell would (a program found on the
  // path, a quoted program followed by its arguments).
  bool StartCommand(const std::string& commandLine, const std::string& folder = "");
  // A visible top-level window of the program, or of a program it started (a
  // removal program hands its run to a copy of itself), whose caption is
  // exactly caption.
  HWND WaitWindow(const std::string& caption, int timeoutMs = 20000) const;
  // Waits until the program has ended; its exit code, or -1 on time-out.
  int WaitExit(int timeoutMs = 20000);
  bool Running() const;
  // Waits until no program it started (or they started) runs any more.
  bool WaitDescendantsExit(int timeoutMs = 20000) const;

  // The visible top-level windows of the program and of the programs it started (captions).
  std::vector<std::string> WindowCaptions() const;
  // The process ids of the program and of every program started from it (or
  // from those), the program first; the others as far as they still run.
  std::vector<DWORD> Family() const;

 private:
  PROCESS_INFORMATION pi_{};
  // A process of the family: its id and when it started. An id alone may be
  // given to another process once its own has ended.
  struct Member {
    DWORD pid;
    ULONGLONG started;
  };
  // The descendants running when last looked: one whose parent has ended meanwhile
  // still counts.
  mutable std::vector<Member> descendants_;
};

// Waits until a visible child of parent has exactly this text.
HWND WaitChild(HWND parent, const std::string& text, int timeoutMs = 20000);
// Presses a button of another process without waiting for what it starts (a
// modal box, a long run): false when top has no such button.
bool PostButton(HWND top, const std::string& caption);
void PostButton(HWND button);

// A console program run to its end with no console at all (a console window
// would take the front from the tests that type), its stdout and stderr
// together in logPath. The exit code, or -1 when it did not start or end in time.
struct ConsoleRun {
  DWORD code = DWORD(-1);
  std::string output;
};
ConsoleRun RunConsole(const std::string& commandLine, const std::string& logPath,
                      const std::string& folder = "", DWORD timeoutMs = INFINITE);

}  // namespace testsupport
