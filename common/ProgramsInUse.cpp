#include "ProgramsInUse.h"

#include <exdisp.h>
#include <restartmanager.h>
#include <shldisp.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"

namespace {

constexpr char kInUse[] = "In use by a running program: \"%s\" (%s)";
constexpr char kClosing[] = "Asking \"%s\" (%s) to close";
constexpr char kRefused[] = "\"%s\" (%s) did not close";
constexpr char kEnded[] = "\"%s\" (%s) was ended by force";
constexpr char kNothingChanged[] =
    "Programs hold files of this run: nothing was changed. Close them, or run again with "
    "/CLOSEAPPLICATIONS.";
constexpr char kStillHeld[] =
    "Programs that were asked to close still hold files of this run: nothing was changed. "
    "Close them, or run again with /FORCECLOSEAPPLICATIONS.";
constexpr char kStartedAgain[] = "Started again: \"%s\"";
constexpr char kNotStartedAgain[] =
    "Not started again: \"%s\": the desktop's shell is not there to start it as its user, "
    "and this run does not start programs itself.";

// How long a program has to close, and the bounds of every walk.
constexpr DWORD kCloseWaitMs = 30 * 1000;
constexpr DWORD kQueryWaitMs = 5 * 1000;
constexpr size_t kMostProcesses = 1 << 14;
constexpr size_t kMostModules = 1 << 14;
constexpr size_t kMostFiles = 1 << 18;
constexpr size_t kMostWindows = 1 << 14;
constexpr int kMostRounds = 1000;

// What a file is, whatever its names: its volume and its number there.
struct TFileKey {
  DWORD Volume = 0;
  uint64_t Index = 0;
  uint64_t Size = 0;  // not part of what the file is: a quick way to rule one out
  bool operator<(const TFileKey& o) const {
    return Volume != o.Volume ? Volume < o.Volume : Index < o.Index;
  }
};

bool KeyOf(const std::wstring& path, TFileKey& key) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  key.Volume = info.dwVolumeSerialNumber;
  key.Index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  key.Size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

std::string Narrow(const std::wstring& text) { return AnsiFromWide(text, true); }

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The process the program names, when it is still the one that was found.
HANDLE OpenProgram(const TProgramInUse& program, DWORD access) {
  const HANDLE h = OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                               program.ProcessId);
  if (!h) return nullptr;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (GetProcessTimes(h, &created, &exited, &kernel, &user) &&
      SameTime(created, program.StartTime))
    return h;
  CloseHandle(h);
  return nullptr;
}

struct TWindowWalk {
  DWORD ProcessId;
  std::vector<HWND> Windows;
};

BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
  auto* walk = reinterpret_cast<TWindowWalk*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == walk->ProcessId && IsWindowVisible(h) && !GetWindow(h, GW_OWNER))
    walk->Windows.push_back(h);
  return walk->Windows.size() < kMostWindows;
}

// The program's visible top-level windows that no other window owns.
std::vector<HWND> MainWindowsOf(DWORD pid) {
  TWindowWalk walk{pid, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&walk));
  return walk.Windows;
}

std::string TitleOf(DWORD pid) {
  for (HWND h : MainWindowsOf(pid)) {
    wchar_t text[512] = L"";
    DWORD_PTR n = 0;
    // A hung program must not hang the run.
    if (SendMessageTimeoutW(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            kQueryWaitMs, &n) &&
        text[0])
      return Narrow(text);
  }
  return "";
}

// Fills in what names the process: its start, its file and its title.
bool Describe(DWORD pid, const std::wstring& systemName, TProgramInUse& program) {
  program.ProcessId = pid;
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return false;
  FILETIME exited{}, kernel{}, user{};
  GetProcessTimes(h, &program.StartTime, &exited, &kernel, &user);
  std::wstring file(32768, L'\0');
  DWORD size = static_cast<DWORD>(file.size());
  if (QueryFullProcessImageNameW(h, 0, file.data(), &size)) {
    file.resize(size);
    program.File = Narrow(file);
  }
  CloseHandle(h);
  program.Title = TitleOf(pid);
  if (program.Title.empty()) program.Title = Narrow(systemName);
  if (program.Title.empty()) {
    const size_t cut = program.File.find_last_of('\\');
    program.Title = cut == std::string::npos ? program.File : program.File.substr(cut + 1);
  }
  return true;
}

// Restart Manager from System32, when the system has it.
struct TRestartManager {
  decltype(&RmStartSession) Start = nullptr;
  decltype(&RmRegisterResources) Register = nullptr;
  decltype(&RmGetList) GetList = nullptr;
  decltype(&RmShutdown) Shutdown = nullptr;
  decltype(&RmEndSession) End = nullptr;
  TRestartManager() {
    if (HMODULE m = LoadSystemLibrary("rstrtmgr.dll")) {
      Load(Start, m, "RmStartSession");
      Load(Register, m, "RmRegisterResources");
      Load(GetList, m, "RmGetList");
      Load(Shutdown, m, "RmShutdown");
      Load(End, m, "RmEndSession");
    }
  }
  template <class F>
  static void Load(F& f, HMODULE m, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  }
  bool Usable() const { return Start && Register && GetList && Shutdown && End; }
};

const TRestartManager& RestartManager() {
  static const TRestartManager rm;
  return rm;
}

// A Restart Manager session with files registered; closed at the end.
class TRmSession {
 public:
  // also: one name more, registered with the files.
  explicit TRmSession(const std::vector<std::wstring>& files, const std::wstring& also = L"") {
    const TRestartManager& rm = RestartManager();
    if (!rm.Usable() || files.empty()) return;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = L"";
    if (rm.Start(&session_, 0, key) != ERROR_SUCCESS) return;
    open_ = true;
    std::vector<LPCWSTR> names;
    names.reserve(files.size());
    for (const std::wstring& f : files) names.push_back(f.c_str());
    if (!also.empty()) names.push_back(also.c_str());
    registered_ = rm.Register(session_, static_cast<UINT>(names.size()), names.data(), 0,
                              nullptr, 0, nullptr) == ERROR_SUCCESS;
  }
  ~TRmSession() {
    if (open_) RestartManager().End(session_);
  }
  bool Registered() const { return registered_; }
  // The processes the session finds holding the files.
  std::vector<RM_PROCESS_INFO> List() const {
    std::vector<RM_PROCESS_INFO> list;
    if (!registered_) return list;
    // The list may grow between the two calls: a few tries, then what there is.
    for (int attempt = 0; attempt < 5; ++attempt) {
      UINT needed = 0, count = static_cast<UINT>(list.size());
      DWORD reasons = 0;
      const DWORD r = RestartManager().GetList(session_, &needed, &count,
                                               list.empty() ? nullptr : list.data(), &reasons);
      if (r == ERROR_SUCCESS) {
        list.resize(std::min<size_t>(count, list.size()));
        return list;
      }
      if (r != ERROR_MORE_DATA || needed > kMostProcesses) break;
      list.resize(needed);
    }
    return {};
  }
  void Shutdown(bool force) const {
    if (registered_) RestartManager().Shutdown(session_, force ? RmForceShutdown : 0, nullptr);
  }

 private:
  DWORD session_ = 0;
  bool open_ = false;
  bool registered_ = false;
};

// The last part of a path, upper-cased: what a module and a file are first
// matched by, so that only a file whose name a module bears is opened.
std::wstring LastPartUpper(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

// The files a run touches, found by the name of their last part; what each
// is on its volume is looked up once, when a module of that name turns up.
class TFilesByName {
 public:
  explicit TFilesByName(const std::vector<std::wstring>& files) {
    for (size_t i = 0; i < files.size(); ++i) byName_[LastPartUpper(files[i])].push_back(i);
    files_ = &files;
  }
  // True when the module at path is one of the files, whatever its names.
  bool Holds(const std::wstring& module) {
    std::wstring name = LastPartUpper(module);
    auto at = byName_.find(name);
    if (at == byName_.end() && name.find(L'~') != std::wstring::npos) {
      // Started by a short name: its long name is the one listed.
      std::wstring full(32768, L'\0');
      const DWORD n = GetLongPathNameW(module.c_str(), full.data(), static_cast<DWORD>(full.size()));
      if (n > 0 && n < full.size()) {
        full.resize(n);
        at = byName_.find(LastPartUpper(full));
      }
    }
    if (at == byName_.end()) return false;
    TFileKey key;
    if (!KeyOf(module, key)) return false;
    for (size_t i : at->second) {
      auto known = keys_.find(i);
      if (known == keys_.end()) {
        TFileKey fileKey;
        known = keys_.emplace(i, KeyOf((*files_)[i], fileKey) ? std::make_optional(fileKey)
                                                               : std::nullopt).first;
      }
      if (known->second && !(*known->second < key) && !(key < *known->second)) return true;
    }
    return false;
  }

 private:
  const std::vector<std::wstring>* files_ = nullptr;
  std::map<std::wstring, std::vector<size_t>> byName_;
  std::map<size_t, std::optional<TFileKey>> keys_;
};

// The processes that have one of the files loaded (toolhelp snapshots). A
// loaded program or library is held: it cannot be opened for deleting.
std::vector<DWORD> ProcessesWithModules(const std::vector<std::wstring>& files) {
  std::vector<DWORD> found;
  if (files.empty()) return found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  TFilesByName product(files);
  std::map<std::wstring, bool> judged;  // module path: one of the files
  PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  size_t processes = 0;
  for (BOOL more = Process32FirstW(snapshot, &process); more && processes < kMostProcesses;
       more = Process32NextW(snapshot, &process), ++processes) {
    if (process.th32ProcessID == 0 || process.th32ProcessID == GetCurrentProcessId()) continue;
    const HANDLE modules =
        CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process.th32ProcessID);
    if (modules == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    size_t count = 0;
    bool holds = false;
    for (BOOL m = Module32FirstW(modules, &module); m && !holds && count < kMostModules;
         m = Module32NextW(modules, &module), ++count) {
      const std::wstring path = module.szExePath;
      auto at = judged.find(path);
      if (at == judged.end()) at = judged.emplace(path, product.Holds(path)).first;
      holds = at->second;
    }
    CloseHandle(modules);
    if (holds) found.push_back(process.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

// Waits for the process to end, letting the messages other programs send
// this thread through meanwhile (a closing program may broadcast).
bool WaitForEnd(HANDLE process, DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(until - now),
                                              QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Asks the program's windows whether it may close, then to close. False when
// one refuses (or does not answer), or it has no window to ask.
bool AskWindowsToClose(DWORD pid) {
  const std::vector<HWND> windows = MainWindowsOf(pid);
  if (windows.empty()) return false;
  std::vector<HWND> asked;
  bool agreed = true;
  for (HWND h : windows) {
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutW(h, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP,
                                              SMTO_ABORTIFHUNG, kQueryWaitMs, &answer) != 0;
    asked.push_back(h);
    if (!answered || answer == 0) {
      agreed = false;
      break;
    }
  }
  if (!agreed) {
    // The session does not end after all: each asked window is told so.
    for (HWND h : asked)
      SendMessageTimeoutW(h, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
                          kQueryWaitMs, nullptr);
    return false;
  }
  for (HWND h : windows) PostMessageW(h, WM_CLOSE, 0, 0);
  return true;
}

void LogLine(TRunLog* log, const std::string& text) {
  if (log) log->Line(text);
}

// The files below folder, except's file aside (looked at only where the
// listed size is its size: one open for it, not one for every file).
void Walk(const std::wstring& folder, const TFileKey* except, std::vector<std::wstring>& files,
          int depth) {
  if (depth > 64 || files.size() >= kMostFiles) return;
  WIN32_FIND_DATAW d;
  const HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &d,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    // Nothing is followed through a link: what lies behind it is not the product's.
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    const std::wstring path = folder + name;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(path + L"\\", except, files, depth + 1);
      continue;
    }
    const uint64_t size = (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    TFileKey key;
    if (except && size == except->Size && KeyOf(path, key) && !(key < *except) &&
        !(*except < key))
      continue;
    files.push_back(path);
  } while (files.size() < kMostFiles && FindNextFileW(find, &d));
  FindClose(find);
}

}  // namespace

std::function<bool(const TProgramInUse&)> DesktopStarter = StartThroughDesktopShell;

TInUseAnswer SilentInUseAnswer(const std::vector<TProgramInUse>&, bool closeTried,
                               const TInUseSwitches& switches) {
  if (switches.CloseApplications && !closeTried) return TInUseAnswer::Close;
  throw EProgramsInUse(closeTried ? kStillHeld : kNothingChanged);
}

bool HeldByAnotherProgram(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

bool THeldFiles::Open(const std::wstring& path) {
  const std::wstring key = UpperAscii(path);
  if (held_.count(key)) return true;
  // As the run moves it: a running program's file or library refuses.
  const std::wstring name = path.size() < MAX_PATH ? path : LongPathForm(path);
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    held_.emplace(key, file);
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
         error != ERROR_USER_MAPPED_FILE;
}

HANDLE THeldFiles::Take(const std::wstring& path) {
  const auto at = held_.find(UpperAscii(path));
  if (at == held_.end()) return INVALID_HANDLE_VALUE;
  const HANDLE file = at->second;
  held_.erase(at);
  return file;
}

void THeldFiles::Clear() {
  for (const auto& [path, file] : held_) CloseHandle(file);
  held_.clear();
}

std::vector<TProgramInUse> FindProgramsInUse(const std::vector<std::wstring>& files,
                                             THeldFiles* held) {
  std::vector<TProgramInUse> programs;
  // Nothing to hold (a first install): Restart Manager is not even loaded.
  if (files.empty()) return programs;
  std::set<DWORD> seen{GetCurrentProcessId()};
  // This program's own file is asked about with them: a Restart Manager that
  // does not see this process hold it sees no program at all (Wine's is a
  // stub), and what it names then is looked for another way.
  std::wstring own(32768, L'\0');
  const DWORD ownSize = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
  own.resize(ownSize < own.size() ? ownSize : 0);
  bool seesItself = false;
  {
    const TRmSession session(files, own);
    for (const RM_PROCESS_INFO& info : session.List()) {
      TProgramInUse program;
      if (info.Process.dwProcessId == GetCurrentProcessId()) seesItself = true;
      if (seen.insert(info.Process.dwProcessId).second &&
          Describe(info.Process.dwProcessId, info.strAppName, program))
        programs.push_back(program);
    }
  }
  if (!programs.empty() || seesItself) return programs;
  // Restart Manager names none: the processes that have one of the files
  // loaded. A run that keeps what it opens (an upgrade) opens each file first,
  // and where every one opens for deleting, no program runs from one; one that
  // does not (the removal, which opens each file as it moves it) would only
  // open every file twice, which costs more than the snapshot.
  if (held) {
    bool anyHeld = false;
    for (const std::wstring& file : files)
      if (!held->Open(file)) anyHeld = true;
    if (!anyHeld) return programs;
  }
  for (DWORD pid : ProcessesWithModules(files)) {
    TProgramInUse program;
    if (seen.insert(pid).second && Describe(pid, L"", program)) programs.push_back(program);
  }
  return programs;
}

void ClosePrograms(const std::vector<std::wstring>& files,
                   const std::vector<TProgramInUse>& programs, bool force,
                   std::vector<TProgramInUse>& closed, TRunLog* log) {
  {
    const TRmSession session(files);
    session.Shutdown(false);
  }
  for (const TProgramInUse& program : programs) {
    const HANDLE h = OpenProgram(program, force ? PROCESS_TERMINATE : 0);
    if (!h) {
      // Gone already, or no longer the process that was found.
      closed.push_back(program);
      continue;
    }
    bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    if (!ended && AskWindowsToClose(program.ProcessId)) ended = WaitForEnd(h, kCloseWaitMs);
    if (!ended && force && TerminateProcess(h, 1)) {
      ended = WaitForEnd(h, kCloseWaitMs);
      LogLine(log, Format(kEnded, program.Title.c_str(), program.File.c_str()));
    }
    CloseHandle(h);
    if (ended) closed.push_back(program);
  }
}

bool ClearProgramsInUse(const std::vector<std::wstring>& files, IProgramsInUseView& view,
                        const TInUseSwitches& switches, TRunLog* log,
                        std::vector<TProgramInUse>& closed, THeldFiles* held) {
  bool closeTried = false;
  for (int round = 0; round < kMostRounds; ++round) {
    const std::vector<TProgramInUse> programs = FindProgramsInUse(files, held);
    if (programs.empty()) return true;
    for (const TProgramInUse& p : programs)
      LogLine(log, Format(closeTried ? kRefused : kInUse, p.Title.c_str(), p.File.c_str()));
    const TInUseAnswer answer = view.AskProgramsInUse(programs, closeTried);
    if (answer == TInUseAnswer::Cancel) return false;
    closeTried = answer == TInUseAnswer::Close;
    if (!closeTried) continue;
    for (const TProgramInUse& p : programs)
      LogLine(log, Format(kClosing, p.Title.c_str(), p.File.c_str()));
    ClosePrograms(files, programs, switches.ForceCloseApplications, closed, log);
  }
  return false;
}

bool StartThroughDesktopShell(const TProgramInUse& program) {
  // The desktop's folder view belongs to the shell the user logged on to; its
  // ShellExecute starts the program in that process, as that user.
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                              IID_IShellWindows, reinterpret_cast<void**>(&windows))))
    return false;
  bool started = false;
  VARIANT none;
  VariantInit(&none);
  long hwnd = 0;
  IDispatch* desktop = nullptr;
  if (windows->FindWindowSW(&none, &none, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) ==
          S_OK &&
      desktop) {
    IServiceProvider* services = nullptr;
    IShellBrowser* browser = nullptr;
    IShellView* view = nullptr;
    IDispatch* background = nullptr;
    IShellFolderViewDual* folderView = nullptr;
    IDispatch* application = nullptr;
    IShellDispatch2* shell = nullptr;
    if (SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider,
                                          reinterpret_cast<void**>(&services))) &&
        SUCCEEDED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                         reinterpret_cast<void**>(&browser))) &&
        SUCCEEDED(browser->QueryActiveShellView(&view)) &&
        SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                      reinterpret_cast<void**>(&background))) &&
        SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual,
                                             reinterpret_cast<void**>(&folderView))) &&
        SUCCEEDED(folderView->get_Application(&application)) &&
        SUCCEEDED(application->QueryInterface(IID_IShellDispatch2,
                                              reinterpret_cast<void**>(&shell)))) {
      const std::wstring file = WideFromAnsi(program.File);
      const size_t cut = file.find_last_of(L'\\');
      BSTR name = SysAllocString(file.c_str());
      VARIANT args, folder, verb, show;
      VariantInit(&args);
      VariantInit(&folder);
      VariantInit(&verb);
      VariantInit(&show);
      folder.vt = VT_BSTR;
      folder.bstrVal = SysAllocString(cut == std::wstring::npos ? L"" : file.substr(0, cut).c_str());
      verb.vt = VT_BSTR;
      verb.bstrVal = SysAllocString(L"open");
      show.vt = VT_I4;
      show.lVal = SW_SHOWNORMAL;
      started = name && SUCCEEDED(shell->ShellExecute(name, args, folder, verb, show));
      SysFreeString(name);
      VariantClear(&folder);
      VariantClear(&verb);
    }
    for (IUnknown* u : {static_cast<IUnknown*>(shell), static_cast<IUnknown*>(application),
                        static_cast<IUnknown*>(folderView), static_cast<IUnknown*>(background),
                        static_cast<IUnknown*>(view), static_cast<IUnknown*>(browser),
                        static_cast<IUnknown*>(services)})
      if (u) u->Release();
    desktop->Release();
  }
  windows->Release();
  return started;
}

void RestartPrograms(const std::vector<TProgramInUse>& closed, TRunLog* log) {
  std::set<std::string> started;
  for (const TProgramInUse& program : closed) {
    // A program with several windows or found twice starts once.
    if (program.File.empty() || !started.insert(UpperAscii(program.File)).second) continue;
    LogLine(log, Format(DesktopStarter(program) ? kStartedAgain : kNotStartedAgain,
                        program.File.c_str()));
  }
}

std::vector<std::wstring> FilesBelow(const std::string& folder, const std::string& except) {
  std::vector<std::wstring> files;
  if (folder.empty()) return files;
  TFileKey exceptKey;
  const bool hasExcept = !except.empty() && KeyOf(WideFromAnsi(except), exceptKey);
  std::wstring start = WideFromAnsi(AddSlash(folder));
  Walk(start, hasExcept ? &exceptKey : nullptr, files, 0);
  return files;
}
