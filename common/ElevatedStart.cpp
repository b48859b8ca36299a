#include "ElevatedStart.h"

#include <objbase.h>
#include <sddl.h>

#include <cstdio>

#include "ITools.h"
#include "TextFormat.h"

void LimitLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  // Windows 8 on, and Vista or 7 with their loader update; else the current
  // folder at least leaves the search.
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
  // The shell loads COM's library, and the common controls the blending one,
  // on their own when they first need them, and not every system's loader
  // applies the limit to such loads (Wine's does not): loaded now from
  // System32, they are found loaded.
  for (const char* name : {"ole32.dll", "msimg32.dll"}) LoadSystemLibrary(name);
}

HMODULE LoadSystemLibrary(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A loader that does not know the flag: the full System32 path instead.
  char system[MAX_PATH];
  const UINT n = GetSystemDirectoryA(system, sizeof system);
  if (n == 0 || n >= sizeof system) return nullptr;
  return LoadLibraryExA((AddSlash(std::string(system, n)) + name).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool MakeFolderWithSddl(const std::string& folder, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL made = CreateDirectoryA(folder.c_str(), &attributes);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made;
}

bool MakePrivateFolder(const std::string& folder) {
  return MakeFolderWithSddl(folder, kPrivateFolderSddl);
}

std::string SystemTempFolder() {
  char buffer[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return "";
  return AddSlash(std::string(buffer, n)) + "Temp";
}

std::string MakeFreshFolder(const std::string& parent, const char* prefix) {
  if (parent.empty()) return "";
  // A few tries: a name taken meanwhile is refused by CreateDirectory, never reused.
  for (int attempt = 0; attempt < 8; ++attempt) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) return "";
    char name[96];
    std::snprintf(name, sizeof name, "%s%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", prefix,
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    const std::string folder = AddSlash(parent) + name;
    if (MakePrivateFolder(folder)) return IsLink(folder) ? "" : folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

std::string FirstLinkInPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return "";
  const std::string text(full, n);
  // Device paths name no folders a walk could check: refused whole.
  if (text.compare(0, 4, "\\\\?\\") == 0 || text.compare(0, 4, "\\\\.\\") == 0) return text;
  // The drive ("C:\") or share ("\\server\share\") is where the walk starts.
  size_t start = 0;
  if (text.size() >= 3 && text[1] == ':' && text[2] == '\\') {
    start = 3;
  } else if (text.compare(0, 2, "\\\\") == 0) {
    const size_t server = text.find('\\', 2);
    const size_t share = server == std::string::npos ? server : text.find('\\', server + 1);
    if (share == std::string::npos) return text;
    start = share + 1;
  } else {
    return text;
  }
  return FirstLinkBelow(text.substr(0, start), text.substr(start));
}

TLogOpen OpenRunLog(TRunLog& log, const std::string& path) {
  if (path.empty()) return TLogOpen::NoLog;
  if (!FirstLinkInPath(path).empty()) return TLogOpen::ThroughLink;
  if (log.Open(path)) return TLogOpen::Opened;
  // A link put in the path after the walk is refused by the open itself.
  return FirstLinkInPath(path).empty() ? TLogOpen::NotOpened : TLogOpen::ThroughLink;
}

std::string LogThroughLinkText(const std::string& path) {
  const std::string link = FirstLinkInPath(path);
  return Format("The log path \"%s\" passes through the link \"%s\": nothing was done.",
                path.c_str(), (link.empty() ? path : link).c_str());
}
