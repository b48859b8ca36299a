#include "support/external_app.h"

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
  auto known = [this](DWORD pid) {
    return pid == pi_.dwProcessId ||
           std::find(descendants_.begin(), descendants_.end(), pid) != descendants_.end();
  };
  // Generation by generation, until no running process has a known parent
  // without being known itself.
  for (bool grown = true; grown;) {
    grown = false;
    for (const PROCESSENTRY32& p : all)
      if (known(p.th32ParentProcessID) && !known(p.th32ProcessID)) {
        descendants_.push_back(p.th32ProcessID);
        grown = true;
      }
  }
  for (const PROCESSENTRY32& p : all)
    if (p.th32ProcessID != pi_.dwProcessId && known(p.th32ProcessID))
      family.push_back(p.th32ProcessID);
  // An ended process starts nothing more, and its id may be given to another.
  descendants_.assign(family.begin() + 1, family.end());
  return family;
}

bool ExternalApp::WaitDescendantsExit(int timeoutMs) const {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    std::vector<DWORD> family = Family();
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

void PostButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

bool PostButton(HWND top, const std::string& caption) {
  HWND b = FindButton(top, caption);
  if (b) PostButton(b);
  return b != nullptr;
}

}  // namespace testsupport
