#include "handover.h"

#include <objbase.h>

#include <cstdint>
#include <algorithm>
#include <vector>

#include "ElevatedStart.h"
#include "ITools.h"
#include "id_enum.h"

namespace remover {

namespace {

// How long a copy waits for the original to end once it has its result; the
// original ends right after reading it.
constexpr DWORD kOriginalEndMs = 5 * 60 * 1000;

std::string FullPath(const std::string& path) {
  const std::string full = FullPathOf(path);
  return full.empty() ? path : full;
}

std::string HandleText(HANDLE h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

// One handle number as HandleText writes it: decimal digits only, up to
// UINTPTR_MAX. (The C library's scanf would do, and bring 30 KB of its number
// reading along.)
bool ParseHandle(const std::string& text, size_t from, size_t to, HANDLE& handle) {
  if (from >= to) return false;
  uintptr_t value = 0;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const uintptr_t digit = static_cast<uintptr_t>(text[i] - '0');
    if (value > (UINTPTR_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  handle = reinterpret_cast<HANDLE>(value);
  return true;
}

// "12,34": two handle numbers.
bool ParseHandles(const std::string& text, HANDLE& first, HANDLE& second) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && ParseHandle(text, 0, comma, first) &&
         ParseHandle(text, comma + 1, text.size(), second);
}

// Removes what RunFromCopy made when the copy cannot run.
void Discard(const std::string& copy, const std::string& folder) {
  if (!copy.empty()) DeleteFileA(copy.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

HANDLE WriteCopy(const THeldFile& exe, const std::string& copy) {
  LARGE_INTEGER size{};
  if (exe.Handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(exe.Handle, &size))
    return INVALID_HANDLE_VALUE;
  HANDLE target = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = target != INVALID_HANDLE_VALUE;
  std::vector<char> buffer(1 << 16);
  // By position: the held handle is read by others of this run too.
  for (uint64_t at = 0; ok && at < static_cast<uint64_t>(size.QuadPart);) {
    const uint32_t chunk = static_cast<uint32_t>(
        std::min<uint64_t>(buffer.size(), static_cast<uint64_t>(size.QuadPart) - at));
    DWORD written = 0;
    ok = ReadFileAt(exe.Handle, at, buffer.data(), chunk) &&
         WriteFile(target, buffer.data(), chunk, &written, nullptr) && written == chunk;
    at += chunk;
  }
  if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
  if (!ok) return INVALID_HANDLE_VALUE;
  // The program's start must read it; nobody may change it before that.
  return CreateFileA(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool RunFromCopy(const THeldFile& exe, const TSwitches& switches, int& exitCode) {
  const std::string& exePath = exe.Path;
  const std::string folder = MakeFreshFolder(SystemTempFolder(), id::kCopyFolderPrefix);
  if (folder.empty()) return false;
  const std::string copy = AddSlash(folder) + id::kProgramName;
  HANDLE held = WriteCopy(exe, copy);
  if (held == INVALID_HANDLE_VALUE) {
    Discard(copy, folder);
    return false;
  }
  // Lets go of the copy, then deletes it and its folder.
  auto fail = [&] {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    Discard(copy, folder);
    return false;
  };

  // The copy gets the pipe's write end and a handle that lets it wait for this
  // process; nothing else of ours is inheritable.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr, self = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return fail();
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                       SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return fail();
  }
  std::string command = QuoteArgument(copy);
  auto add = [&command](const std::string& arg) {
    command += ' ';
    command += QuoteArgument(arg);
  };
  if (switches.Silent) add("/S");
  if (!switches.LogPath.empty()) add("/LOG=" + FullPath(switches.LogPath));
  for (const std::string& arg : InUseArguments(switches.InUse)) add(arg);
  add(std::string("/") + kOriginSwitch + "=" + exePath);
  add(std::string("/") + kHandOverSwitch + "=" + HandleText(self) + "," + HandleText(writeEnd));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The window appears as the original's would have (the removal link asks for
  // show command 4).
  STARTUPINFOA own{};
  own.cb = sizeof own;
  GetStartupInfoA(&own);
  if (own.dwFlags & STARTF_USESHOWWINDOW) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = own.wShowWindow;
  }
  PROCESS_INFORMATION process{};
  // Started in its own folder: a current folder inside the application folder
  // would keep that folder from being removed. An elevated original starts an
  // elevated copy; one that is not elevated cannot start a copy that asks for
  // elevation, and then the removal runs in place.
  const BOOL started = CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.c_str(), &startup, &process);
  CloseHandle(writeEnd);
  CloseHandle(self);
  if (!started) {
    CloseHandle(readEnd);
    return fail();
  }
  CloseHandle(held);
  CloseHandle(process.hThread);
  // Never anything inside the application folder: a reinstall before the
  // restart would lose its files. Only the copy, then its folder.
  MoveFileExA(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

  // Blocks until the copy reports (after its window has closed), or has ended
  // without doing so.
  int32_t code = 0;
  DWORD got = 0;
  if (ReadFile(readEnd, &code, sizeof code, &got, nullptr) && got == sizeof code) {
    exitCode = code;
  } else {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD ended = 1;
    GetExitCodeProcess(process.hProcess, &ended);
    exitCode = static_cast<int>(ended);
  }
  CloseHandle(readEnd);
  CloseHandle(process.hProcess);
  return true;
}

THandOver::~THandOver() {
  if (original_) CloseHandle(original_);
  if (result_) CloseHandle(result_);
}

bool THandOver::Read(const TSwitches& switches) {
  const auto origin = switches.Values.find(kOriginSwitch);
  const auto handles = switches.Values.find(kHandOverSwitch);
  if (origin == switches.Values.end() || handles == switches.Values.end()) return false;
  HANDLE original = nullptr, result = nullptr;
  if (!ParseHandles(handles->second, original, result)) return false;
  // Only handles this process really holds, of the kinds the original passes.
  DWORD flags = 0;
  if (!GetHandleInformation(original, &flags) || !GetHandleInformation(result, &flags) ||
      GetProcessId(original) == 0 || GetFileType(result) != FILE_TYPE_PIPE)
    return false;
  const std::string& path = origin->second;
  const size_t cut = path.find_last_of('\\');
  const bool absolute = path.size() > 2 && ((path[1] == ':' && path[2] == '\\') ||
                                            (path[0] == '\\' && path[1] == '\\'));
  if (!absolute || cut == std::string::npos) return false;
  originFolder_ = path.substr(0, cut + 1);
  original_ = original;
  result_ = result;
  return true;
}

void THandOver::ReportResult(int exitCode) {
  if (!result_) return;
  const int32_t code = exitCode;
  DWORD written = 0;
  WriteFile(result_, &code, sizeof code, &written, nullptr);
  CloseHandle(result_);
  result_ = nullptr;
}

bool THandOver::WaitForOriginal() {
  return original_ && WaitForSingleObject(original_, kOriginalEndMs) == WAIT_OBJECT_0;
}

}  // namespace remover
