#include "ITools.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>
#include <cstring>
#include <optional>

#include "Scripts.h"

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

std::string WindowsPath() {
  char buffer[260];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool RegReadTyped(HKEY key, const std::string& valueName, std::string& out, DWORD firstType,
                  DWORD secondType) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  if (type != firstType && type != secondType) return false;
  if (size < 2) {
    out.clear();
    return true;
  }
  // Room for the full data: the stored text and its terminating zero.
  std::string data(size, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
    return false;
  data.resize(size - 1);
  out = data;
  return true;
}

bool RegReadString(HKEY key, const std::string& valueName, std::string& out) {
  return RegReadTyped(key, valueName, out, REG_SZ, REG_EXPAND_SZ);
}

std::string CurrentVersionValue(const std::string& valueName) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return "";
  std::string value;
  if (!RegReadString(key, valueName, value)) value.clear();
  RegCloseKey(key);
  return value;
}

namespace {

struct SpecialFolder {
  const char* name;
  int csidl;
};

constexpr std::array<SpecialFolder, 16> kSpecialFolders{{
    {"Recycled", CSIDL_BITBUCKET},     {"Control", CSIDL_CONTROLS},
    {"Desktop", CSIDL_DESKTOP},        {"DesktopDir", CSIDL_DESKTOPDIRECTORY},
    {"MyComputer", CSIDL_DRIVES},      {"Fonts", CSIDL_FONTS},
    {"Nethood", CSIDL_NETHOOD},        {"Network", CSIDL_NETWORK},
    {"Personal", CSIDL_PERSONAL},      {"Printers", CSIDL_PRINTERS},
    {"Programs", CSIDL_PROGRAMS},      {"Recent", CSIDL_RECENT},
    {"SendTo", CSIDL_SENDTO},          {"StartMenu", CSIDL_STARTMENU},
    {"StartUp", CSIDL_STARTUP},        {"Templates", CSIDL_TEMPLATES},
}};

}  // namespace

std::string SpecialFolderPath(const std::string& name) {
  std::optional<int> csidl;
  for (const auto& f : kSpecialFolders)
    if (name == f.name) csidl = f.csidl;
  if (!csidl) return "";

  std::string result;
  IMalloc* malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc))) malloc = nullptr;
  LPITEMIDLIST list = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, *csidl, &list))) {
    char buffer[260];
    // Wine answers some virtual folders (Printers) with a "::{CLSID}" parsing
    // name instead of failing; that is no file-system folder.
    if (SHGetPathFromIDListA(list, buffer) && strncmp(buffer, "::", 2) != 0) result = buffer;
    if (malloc) malloc->Free(list);
  }
  if (malloc) malloc->Release();
  return result;
}

namespace {

// Removes the folder itself, or hands it to the hook.
bool RemoveFolder(const std::string& path, DeleteTreeHook hook, int32_t hookValue) {
  if (hook) return hook(path, hookValue);
  return RemoveDirectoryA(path.c_str()) != 0;
}

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes a junction or folder symbolic link itself, never its target. Wine's
// RemoveDirectory follows such a link and removes an empty target folder, so
// there the link is left in place (its folder then counts as not removed).
bool RemoveFolderLink(const std::string& path, DeleteTreeHook hook, int32_t hookValue) {
  static const bool wine =
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  if (wine) return false;
  return RemoveFolder(path, hook, hookValue);
}

}  // namespace

bool DeleteTree(const std::string& path, bool isFolder, bool contents, bool recurse,
                DeleteTreeHook hook, int32_t hookValue) {
  // A folder that is a junction or symbolic link is removed as a link: its
  // target lies outside the tree and is never emptied.
  if (isFolder && IsReparsePoint(GetFileAttributesA(path.c_str())))
    return RemoveFolderLink(path, hook, hookValue);

  bool result = true;

  if (contents) {
    std::string base, mask;
    if (isFolder) {
      base = AddSlash(path);
      mask = base + "*";
    } else {
      size_t cut = path.find_last_of("\\:");
      base = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
      mask = path;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(mask.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        const std::string full = base + name;
        const DWORD attributes = found.dwFileAttributes;
        // "." is the folder itself and must lose its read-only bit to be removed;
        // ".." is the parent, outside the tree, and is left as it is.
        if ((attributes & FILE_ATTRIBUTE_READONLY) && name != "..")
          SetFileAttributesA(full.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (!recurse || name == "." || name == "..") continue;
          if (IsReparsePoint(attributes)) {
            if (!RemoveFolderLink(full, hook, hookValue)) result = false;
          } else if (!DeleteTree(full, true, true, true, hook, hookValue)) {
            result = false;
          }
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  }

  if (isFolder && !RemoveFolder(path, hook, hookValue)) result = false;
  return result;
}

std::string ExpandPathMacro(const std::string& root) {
  if (root == "<pf>") return AddSlash(CurrentVersionValue("ProgramFilesDir"));
  if (root == "<win>") return AddSlash(WindowsPath());
  return AddSlash(root);
}

std::string ExpandProgramFilesMacro(const std::string& root) {
  if (root == "<pf>") return CurrentVersionValue("ProgramFilesDir");
  return root;
}

std::string SizeToStr(int32_t bytes) {
  if (bytes >= 0 && bytes <= 1024) return std::to_string(bytes) + " B";
  if (bytes >= 1025 && bytes <= 1073741824) return std::to_string(bytes / 1024) + " kB";
  return std::to_string(bytes / 1073741824) + " GB";
}

uint8_t DriveIndex(const std::string& path) {
  if (path.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(path[0]);
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  return static_cast<uint8_t>(c - 96);
}

bool MakeDirs(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string dir = DelSlash(folder);
  if (dir.size() < 3) return true;
  DWORD attributes = GetFileAttributesA(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  // A one-part relative folder ("Apps") has no parent to make first, but is made.
  size_t cut = dir.find_last_of("\\:");
  if (cut != std::string::npos) {
    if (cut + 1 == dir.size()) return true;
    MakeDirs(dir.substr(0, cut + 1));
  }
  return CreateDirectoryA(dir.c_str(), nullptr) != 0;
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

bool IsPlainSubPath(const std::string& path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of("\\/", start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t kept = part.find_last_not_of(". ");
    if (kept == std::string::npos && !part.empty()) return false;  // only dots and blanks
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path.find_first_not_of("\\/. ") != std::string::npos;
}

namespace {

// Releases a COM interface pointer at the end of its scope.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

[[noreturn]] void RaiseOleError(HRESULT hr) {
  throw EOleSysError(SystemErrorText(static_cast<DWORD>(hr)), hr);
}

std::wstring Widen(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  return wide;
}

}  // namespace

bool CreateShellLink(const std::string& linkFile, const std::string& description,
                     const std::string& target, const std::string& arguments,
                     const std::string& workingFolder, const std::string& iconFile,
                     int32_t iconIndex, int32_t showCommand, uint16_t hotKey) {
  ComPtr<IShellLinkA> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link.p));
  if (FAILED(hr)) RaiseOleError(hr);

  link->SetPath(target.c_str());
  link->SetArguments(arguments.c_str());
  if (!workingFolder.empty()) link->SetWorkingDirectory(workingFolder.c_str());
  if (!iconFile.empty()) link->SetIconLocation(iconFile.c_str(), iconIndex);
  link->SetShowCmd(showCommand);
  if (!description.empty()) link->SetDescription(description.c_str());
  if (hotKey != 0) link->SetHotkey(hotKey);

  ComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
  if (FAILED(hr)) RaiseOleError(hr);
  return SUCCEEDED(file->Save(Widen(linkFile).c_str(), TRUE));
}

std::string ShortcutField(const std::string& line, int index) {
  // 1..9 used; 7..9 hold decimal texts.
  std::array<std::string, 10> fields{"", "", "", "", "", "", "", "0", "0", "0"};
  int commas = 0;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ',') continue;
    ++commas;
    if (commas <= 9) {
      std::string text = line.substr(start, i - start);
      if (commas >= 7) {
        std::optional<int32_t> value = ParseIntegerText(text);
        if (!value) throw EConvertError(InvalidIntegerMessage(text));
        fields[commas] = commas == 9 ? std::to_string(static_cast<uint16_t>(*value))
                                     : std::to_string(*value);
      } else {
        fields[commas] = text;
      }
    } else if (commas == 10 && i + 1 < line.size()) {
      // A tenth comma with more after it: the line gives no field.
      return "";
    }
    start = i + 1;
  }
  if (index < 1 || index > 9) return "";
  return fields[index];
}
