// The few of ITools.h's tools that every program takes, and all that the
// cleaner takes: apart from the rest, so that it does not carry them all.
#include <shlobj.h>

#include <array>
#include <optional>

#include "ITools.h"

std::string AppPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, n);
  size_t slash = full.find_last_of('\\');
  return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

std::string AddSlash(const std::string& path) {
  if (path.empty()) return path;
  return path.back() == '\\' ? path : path + "\\";
}

std::string DelSlash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

std::wstring LongPathForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (drive) return L"\\\\?\\" + path;
  // "\\server\share\...", not "\\.\" (a device).
  if (path.size() > 2 && path.compare(0, 2, L"\\\\") == 0 && path[2] != L'.' && path[2] != L'?')
    return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

std::wstring PlainPathForm(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

namespace {

struct SpecialFolder {
  const char* name;
  int csidl;  // -1: a virtual folder (the shell's own items), which has no path
};

constexpr std::array<SpecialFolder, 18> kSpecialFolders{{
    {"Recycled", -1},                  {"Control", -1},
    {"Desktop", CSIDL_DESKTOP},        {"DesktopDir", CSIDL_DESKTOPDIRECTORY},
    {"MyComputer", -1},                {"Fonts", CSIDL_FONTS},
    {"Nethood", CSIDL_NETHOOD},        {"Network", -1},
    {"Personal", CSIDL_PERSONAL},      {"Printers", -1},
    {"Programs", CSIDL_PROGRAMS},      {"Recent", CSIDL_RECENT},
    {"SendTo", CSIDL_SENDTO},          {"StartMenu", CSIDL_STARTMENU},
    {"StartUp", CSIDL_STARTUP},        {"Templates", CSIDL_TEMPLATES},
    // All users' folders, where only administrators write: a per-machine
    // install's links.
    {"CommonPrograms", CSIDL_COMMON_PROGRAMS}, {"CommonDesktopDir", CSIDL_COMMON_DESKTOPDIRECTORY},
}};

}  // namespace

std::string SpecialFolderPath(const std::string& name) {
  std::optional<int> csidl;
  for (const auto& f : kSpecialFolders)
    if (name == f.name) csidl = f.csidl;
  if (!csidl || *csidl < 0) return "";
  // Asked by path, not through an item list: the shell turns an item list back
  // into a path folder by folder, several times as slow (milliseconds a call
  // under Wine, three calls an install).
  char buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, *csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return "";
  return buffer;
}

std::string SystemErrorText(DWORD code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n ? std::string(buffer, n) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "System error " + std::to_string(code) : text;
}
