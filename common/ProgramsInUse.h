// Programs that hold the files a run is about to replace or delete: found
// before the run's first change, closed only when somebody asks for it, and
// started again after an upgrade as the user who ran them.
// Kept out of the window-free library: closing a program politely means
// asking its windows, which only the window library can.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "RunLog.h"

// A running program that holds at least one of the files.
struct TProgramInUse {
  DWORD ProcessId = 0;
  // With the id, names the process: ids are reused once a process has ended.
  FILETIME StartTime{};
  std::string Title;  // its main window's caption, else the name the system gives it
  std::string File;   // its program file's full path
};

enum class TInUseAnswer { Close, Retry, Cancel };

// A silent run that may not close the programs, or could not: exit code 7.
class EProgramsInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a run asks what to do about the programs: a window shows them, a silent
// run answers from its switches.
class IProgramsInUseView {
 public:
  virtual ~IProgramsInUseView() = default;
  // closeTried: these stayed after the programs were asked to close.
  virtual TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs,
                                        bool closeTried) = 0;
};

// The answer of a silent run: close once when /CLOSEAPPLICATIONS is given;
// otherwise, or when programs stayed, raises EProgramsInUse naming them.
TInUseAnswer SilentInUseAnswer(const std::vector<TProgramInUse>& programs, bool closeTried,
                               const TInUseSwitches& switches);

// True when another process holds path so that it cannot be opened for
// writing and deleting (a running program's file and its libraries).
bool HeldByAnotherProgram(const std::wstring& path);

// Files a run opened to find whether programs hold them, kept open as the run
// will change them (for writing and deleting, others only reading): the run
// then uses what was judged rather than opening the names again.
class THeldFiles {
 public:
  THeldFiles() = default;
  THeldFiles(const THeldFiles&) = delete;
  THeldFiles& operator=(const THeldFiles&) = delete;
  ~THeldFiles() { Clear(); }
  // Opens path unless it is held already; false when another program holds it.
  bool Open(const std::wstring& path);
  // The handle held for path, now the caller's; INVALID_HANDLE_VALUE for none.
  HANDLE Take(const std::wstring& path);
  void Clear();

 private:
  std::map<std::wstring, HANDLE> held_;  // by path, ASCII letters in upper case
};

// The programs holding any of files (full paths), this process aside: those
// Restart Manager names, or, where it does not even see this process hold
// its own program file (Wine's is a stub), the processes that have one of
// the files loaded (held, so that it cannot be deleted), compared by what the
// files are on their volume rather than by their names; only a file whose
// name a module bears is opened to tell.
// With held, the files that could be judged by opening them stay open in it.
std::vector<TProgramInUse> FindProgramsInUse(const std::vector<std::wstring>& files,
                                             THeldFiles* held = nullptr);

// Asks programs to close: Restart Manager's shutdown without force, then each
// that still runs through its top-level windows (WM_QUERYENDSESSION, which it
// may refuse, then WM_CLOSE), waiting up to 30 s each; with force, ends those
// still running, and the log says so. Those that ended are added to closed.
void ClosePrograms(const std::vector<std::wstring>& files,
                   const std::vector<TProgramInUse>& programs, bool force,
                   std::vector<TProgramInUse>& closed, TRunLog* log = nullptr);

// Before a run's first change: finds the programs holding files, asks view,
// closes them when told and finds again, until none is left. False when the
// view cancels; the log names each program found. closed gets those closed.
bool ClearProgramsInUse(const std::vector<std::wstring>& files, IProgramsInUseView& view,
                        const TInUseSwitches& switches, TRunLog* log,
                        std::vector<TProgramInUse>& closed, THeldFiles* held = nullptr);

// Starts program again as the user at the desktop, through the desktop
// shell's own process (its view's ShellExecute), never as a child of this
// run, which may be elevated. False when that shell is not there to ask.
bool StartThroughDesktopShell(const TProgramInUse& program);
// What RestartPrograms starts through; tests put a recorder here.
extern std::function<bool(const TProgramInUse&)> DesktopStarter;

// After a completed upgrade: each closed program started again (DesktopStarter);
// the log names each, and each that could not be started and why.
void RestartPrograms(const std::vector<TProgramInUse>& closed, TRunLog* log);

// Every plain file below folder (reached through no link, at most a bounded
// number), but the one that is except (a running program's own file that
// waits for the run); for a run that removes them all.
std::vector<std::wstring> FilesBelow(const std::string& folder, const std::string& except = "");
