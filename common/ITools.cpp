#include "ITools.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "MBCSUtil.h"
#include "Scripts.h"

std::string FullPathOf(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return {};
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return {};
  full.resize(got);
  return full;
}

std::wstring LongFullPath(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  return LongPathForm(FullPathOf(path));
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

bool RegReadFolder(HKEY key, const std::string& valueName, std::string& out) {
  if (RegReadTyped(key, valueName, out, REG_SZ, REG_SZ)) return true;
  std::string stored;
  if (!RegReadTyped(key, valueName, stored, REG_EXPAND_SZ, REG_EXPAND_SZ)) return false;
  const DWORD need = ExpandEnvironmentStringsA(stored.c_str(), nullptr, 0);
  if (need == 0) return false;
  std::string expanded(need, '\0');
  const DWORD got = ExpandEnvironmentStringsA(stored.c_str(), expanded.data(), need);
  if (got == 0 || got > need) return false;
  expanded.resize(got - 1);
  out = expanded;
  return true;
}

std::vector<std::string> CurrentVersionFolders(std::initializer_list<const char*> names,
                                               bool allViews) {
  std::vector<std::string> folders;
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
    if (view && !allViews) break;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
      continue;
    for (const char* name : names) {
      std::string folder;
      if (RegReadFolder(key, name, folder) && !folder.empty()) folders.push_back(folder);
    }
    RegCloseKey(key);
  }
  return folders;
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

std::string ProgramFilesFolder() {
  // The registry's text may be stored unexpanded (REG_EXPAND_SZ), as
  // "%SystemDrive%\Program Files": taken as it is, it names a folder below the
  // current one. The shell expands it, and the expansion here does the same.
  char buffer[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT,
                                 buffer)) &&
      buffer[0])
    return buffer;
  const std::vector<std::string> stored = CurrentVersionFolders({"ProgramFilesDir"}, false);
  return stored.empty() ? "" : stored.front();
}

std::string ExpandPathMacro(const std::string& root) {
  if (root == "<pf>") return AddSlash(ProgramFilesFolder());
  if (root == "<win>") return AddSlash(WindowsPath());
  return AddSlash(root);
}

std::string ExpandProgramFilesMacro(const std::string& root) {
  if (root == "<pf>") return ProgramFilesFolder();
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
  return MakeDirs(WideFromAnsi(folder));
}

bool MakeDirs(const std::wstring& folder) {
  if (folder.empty()) return false;
  std::wstring dir = folder;
  if (dir.back() == L'\\') dir.pop_back();
  // "\\?\C:" and shorter name a drive, not a folder to make.
  const size_t prefix = dir.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
  if (dir.size() < prefix + 3) return true;
  DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  // A one-part relative folder ("Apps") has no parent to make first, but is made.
  size_t cut = dir.find_last_of(L"\\:");
  if (cut != std::wstring::npos && cut >= prefix) {
    if (cut + 1 == dir.size()) return true;
    MakeDirs(dir.substr(0, cut + 1));
  }
  return CreateDirectoryW(dir.c_str(), nullptr) != 0;
}

namespace {

// The names the platform maps to devices in every folder, with or without an
// extension and blanks before it: "CON", "nul.txt", "Com1.log", "AUX .x", and
// the superscript digits it takes as digits there ("COM\u00b9").
bool IsDeviceName(const std::wstring& part) {
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" ||
      base == L"CONIN$" || base == L"CONOUT$")
    return true;
  const bool digit = base.size() == 4 && ((base[3] >= L'1' && base[3] <= L'9') ||
                                          base[3] == L'\u00b9' || base[3] == L'\u00b2' ||
                                          base[3] == L'\u00b3');
  return digit && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0);
}

bool IsReservedCharacter(wchar_t c) {
  return c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*';
}

}  // namespace

bool IsPlainSubPath(const std::string& path) { return IsPlainSubPath(WideFromAnsi(path)); }

bool IsPlainSubPath(const std::wstring& path) {
  if (path.empty() || path[0] == L'\\' || path[0] == L'/' || path.find(L':') != std::wstring::npos)
    return false;
  bool named = false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of(L"\\/", start);
    std::wstring part =
        path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!part.empty()) {
      // The platform drops trailing dots and blanks, so "..." and "x. " name
      // another folder than they seem to.
      if (part.back() == L'.' || part.back() == L' ' || IsDeviceName(part)) return false;
      for (wchar_t c : part)
        if (IsReservedCharacter(c)) return false;
      named = true;
    }
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return named;
}

DWORD ListedAttributes(const std::string& path) { return ListedAttributes(WideFromAnsi(path)); }

DWORD ListedAttributes(const std::wstring& path) {
  // The attribute query shows a link as itself on Windows, also one whose
  // target is gone, and a folder link as a reparse point under Wine, where it
  // costs a tenth of a listing. Under Wine a listing shows no link the query
  // misses, dangling or not; it is asked only when the query fails otherwise
  // than "not found" (a name the query may not read, in a folder one may list).
  // Both ask for the name without a trailing backslash, which would carry the
  // query through a folder link to its target; a drive's root keeps its own.
  std::wstring name = path;
  if (name.size() > 1 && name.back() == L'\\' && name[name.size() - 2] != L':' &&
      name[name.size() - 2] != L'\\')
    name.pop_back();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES ||
      name.find_first_of(L"*?", name.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0) !=
          std::wstring::npos)
    return attributes;
  const DWORD queried = GetLastError();
  if (queried == ERROR_FILE_NOT_FOUND || queried == ERROR_PATH_NOT_FOUND)
    return INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetLastError(queried);
    return INVALID_FILE_ATTRIBUTES;
  }
  FindClose(search);
  return found.dwFileAttributes;
}

bool IsLink(const std::string& path) { return IsLink(WideFromAnsi(path)); }

bool IsLink(const std::wstring& path) {
  const DWORD attributes = ListedAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string FirstLinkBelow(const std::string& base, const std::string& relative) {
  return AnsiFromWide(FirstLinkBelow(WideFromAnsi(base), WideFromAnsi(relative)));
}

std::wstring FirstLinkBelow(const std::wstring& base, const std::wstring& relative) {
  std::wstring path = base;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = relative.size();
    if (end > start) {
      path += relative.substr(start, end - start);
      const DWORD attributes = ListedAttributes(path);
      // Nothing deeper can exist below a missing part.
      if (attributes == INVALID_FILE_ATTRIBUTES) return L"";
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return path;
      path += L'\\';
    }
    start = end + 1;
  }
  return L"";
}

namespace {

// A folder path in one comparable form: full, long names, upper case, no
// trailing backslash.
std::string ComparableFolder(const std::string& folder, bool shortOnlyWithTilde = false) {
  if (folder.empty()) return "";
  std::string text = FullPathOf(folder);
  if (text.empty()) return "";
  char longer[MAX_PATH * 4];
  const DWORD n = shortOnlyWithTilde && text.find('~') == std::string::npos
                      ? 0
                      : GetLongPathNameA(text.c_str(), longer, sizeof longer);
  if (n > 0 && n < sizeof longer) text.assign(longer, n);
  while (text.size() > 3 && text.back() == '\\') text.pop_back();
  // Upper case the way the kernel compares names, without the window library.
  std::string upper(text.size(), '\0');
  const int got = LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(),
                               static_cast<int>(text.size()), upper.data(),
                               static_cast<int>(upper.size()));
  // A name that does not map one to one is an unknown form: refused by the caller.
  if (got != static_cast<int>(upper.size())) return "";
  return upper;
}

}  // namespace

bool ReadFileAt(HANDLE file, uint64_t position, void* buffer, uint32_t count) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
  // A read may return fewer bytes than asked; only the end of the file stops it.
  auto* into = static_cast<char*>(buffer);
  while (count > 0) {
    DWORD got = 0;
    if (!ReadFile(file, into, count, &got, nullptr) || got == 0) return false;
    into += got;
    count -= got;
  }
  return true;
}

bool SameFolder(const std::string& a, const std::string& b) {
  const std::string first = ComparableFolder(a);
  return !first.empty() && first == ComparableFolder(b);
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

std::string ComparableFolderForm(const std::string& folder, bool shortOnlyWithTilde) {
  return ComparableFolder(folder, shortOnlyWithTilde);
}
