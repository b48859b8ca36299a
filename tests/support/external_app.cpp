#include "support/external_app.h"
#include "support/temp_dir.h"

#include <tlhelp32.h>

#include <algorithm>

namespace testsupport {

namespace {

struct Search {
  std::vector<DWORD> pids;
  std::string caption;
  HWND found = nullptr;
  std::vector<std::string>* all = nullptr;
};

// Works in two modes: with all set it gathers the caption of each visible family window and goes
// on to the end; without it, FALSE stops the enumeration at the first exact match.
BOOL CALLBACK ForTopLevel(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (std::find(s->pids.begin(), s->pids.end(), pid) == s->pids.end() || !IsWindowVisible(h))
    return TRUE;
  if (s->all) {
    s->all->push_back(WindowText(h));
    return TRUE;
  }
  if (WindowText(h) == s->caption) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

ExternalApp::~ExternalApp() {
  if (pi_.hProcess) {
    if (Running()) {
      TerminateProcess(pi_.hProcess, 99);
      // TerminateProcess returns before the process is gone, so up to 5 s are given for it to let
      // go of its files and folder.
      WaitForSingleObject(pi_.hProcess, 5000);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
}

bool ExternalApp::Start(const std::string& exe, const std::string& folder) {
  return StartWith(exe, "", folder);
}

bool ExternalApp::StartWith(const std::string& exe, const std::string& arguments,
                            const std::string& folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // The quotes keep a path with spaces in one piece: C:\A B\x.exe with /s becomes "C:\A B\x.exe"
  // /s.
  std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  return CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi_) != 0;
}

bool ExternalApp::StartCommand(const std::string& commandLine, const std::string& folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  std::string command = commandLine;
  return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi_) != 0;
}

HWND ExternalApp::WaitWindow(const std::string& caption, int timeoutMs) const {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    // The family is taken anew in each round, as the window may belong to a process started since
    // the last one.
    Search s{Family(), caption};
    EnumWindows(ForTopLevel, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(50);
  }
  return nullptr;
}

std::vector<std::string> ExternalApp::WindowCaptions() const {
  std::vector<std::string> all;
  Search s{Family(), "", nullptr, &all};
  EnumWindows(ForTopLevel, reinterpret_cast<LPARAM>(&s));
  return all;
}

int ExternalApp::WaitExit(int timeoutMs) {
  if (WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return static_cast<int>(code);
}

namespace {

// When a process started (100 ns units), or 0 when it can no longer be asked.
ULONGLONG StartTime(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}
ULONGLONG StartTime(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  const ULONGLONG started = StartTime(h);
  CloseHandle(h);
  return started;
}

}  // namespace

std::vector<DWORD> ExternalApp::Family() const {
  std::vector<DWORD> family;
  if (!pi_.hProcess) return family;
  family.push_back(pi_.dwProcessId);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return family;
  std::vector<PROCESSENTRY32> all;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    all.push_back(entry);
  CloseHandle(snapshot);
  const ULONGLONG rootStarted = StartTime(pi_.hProcess);
  // The members as they are now: an id that was ours but now belongs to a
  // process started at another time is somebody else's.
  std::vector<Member> members;
  for (const PROCESSENTRY32& p : all) {
    if (p.th32ProcessID == pi_.dwProcessId) continue;
    // An ended process gives start time 0, which equals no stored time, because members with 0 are
    // never added.
    for (const Member& m : descendants_)
      if (m.pid == p.th32ProcessID && StartTime(m.pid) == m.started) members.push_back(m);
  }
  auto memberStart = [&](DWORD pid, ULONGLONG& started) {
    if (pid == pi_.dwProcessId) return started = rootStarted, true;
    for (const Member& m : members)
      if (m.pid == pid) return started = m.started, true;
    return false;
  };
  // Generation by generation, until no running process has a member as its
  // parent without being one itself. A child starts after its parent: a process
  // that names as parent an id since given to one of ours is not our child.
  for (bool grown = true; grown;) {
    grown = false;
    for (const PROCESSENTRY32& p : all) {
      ULONGLONG parentStarted = 0, own = 0;
      if (p.th32ProcessID == pi_.dwProcessId || memberStart(p.th32ProcessID, own) ||
          !memberStart(p.th32ParentProcessID, parentStarted))
        continue;
      own = StartTime(p.th32ProcessID);
      // With a parent started at 20, a process started at 15 that names it is refused and one
      // started at 30 joins. Start time 0 means the age cannot be checked, so that process is left
      // out too.
      if (own == 0 || own < parentStarted) continue;
      members.push_back({p.th32ProcessID, own});
      grown = true;
    }
  }
  for (const Member& m : members) family.push_back(m.pid);
  // Kept for the next call: once a parent has ended, the snapshot alone no longer links its
  // children to the program.
  descendants_ = members;
  return family;
}

bool ExternalApp::WaitDescendantsExit(int timeoutMs) const {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    std::vector<DWORD> family = Family();
    // The program's own id stays in the list even after it has ended, so a size of 1 means no
    // descendants are left.
    if (family.size() <= 1) return true;
    Sleep(50);
  }
  return false;
}

bool ExternalApp::Running() const {
  return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND WaitChild(HWND parent, const std::string& text, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    if (HWND h = FindChild(parent, text)) return h;
    Sleep(50);
  }
  return nullptr;
}

// PressButton would wait here until the click is handled; posting only queues it for the button's
// thread.
void PostButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

bool PostButton(HWND top, const std::string& caption) {
  HWND b = FindButton(top, caption);
  if (b) PostButton(b);
  return b != nullptr;
}

ConsoleRun RunConsole(const std::string& commandLine, const std::string& logPath,
                      const std::string& folder, DWORD timeoutMs) {
  ConsoleRun run;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::string command = commandLine;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                     folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi.hProcess, &run.code);
    else
      TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(out);
  run.output = ReadFile(logPath);
  return run;
}

}  // namespace testsupport
