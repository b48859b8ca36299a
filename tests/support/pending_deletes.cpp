/*
 * Shows a test which file deletions it has scheduled for the next start of Windows, and undoes
 * them. The constructor keeps a snapshot of the registry list; Added compares a fresh read with
 * it, and RemoveCopies puts it back. Both work on flat strings in source and target pairs, read
 * and written through the same registry view.
 */
#include "support/pending_deletes.h"

#include <algorithm>

namespace testsupport {

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kValue[] = L"PendingFileRenameOperations";

// The value's strings, empty ones (a deletion's missing target) included.
std::vector<std::wstring> ReadList(REGSAM view) {
  std::vector<std::wstring> list;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | view, &key) !=
      ERROR_SUCCESS)
    return list;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      data.resize(size / sizeof(wchar_t));
      // With one deletion the data is A, NUL, NUL, NUL, which splits into "A", "" and "". Three is
      // odd, so the last is dropped and the pair "A", "" stays.
      size_t start = 0;
      for (size_t end; (end = data.find(L'\0', start)) != std::wstring::npos; start = end + 1)
        list.push_back(data.substr(start, end - start));
      // The list ends in an empty string of its own; pairs are source, target.
      while (list.size() % 2 != 0 || (!list.empty() && list[list.size() - 2].empty()))
        list.pop_back();
    }
  }
  RegCloseKey(key);
  return list;
}

void WriteList(const std::vector<std::wstring>& list, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE | view, &key) !=
      ERROR_SUCCESS)
    return;
  if (list.empty()) {
    RegDeleteValueW(key, kValue);
  } else {
    std::wstring data;
    for (const std::wstring& s : list) data += s + L'\0';
    data += L'\0';
    RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

std::string Narrow(const std::wstring& w) {
  std::string s(w.size() * 2 + 1, '\0');
  const int n =
      WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), int(s.size()), nullptr, nullptr);
  // n counts the terminating NUL, which is cut off here; a failed conversion gives 0 and so an
  // empty string.
  s.resize(n > 0 ? n - 1 : 0);
  return s;
}

bool SameStart(const std::string& text, const std::string& start) {
  return text.size() >= start.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), int(start.size()),
                        start.c_str(), int(start.size())) == CSTR_EQUAL;
}

}  // namespace

PendingDeletes::PendingDeletes(REGSAM regView) : view_(regView), before_(ReadList(regView)) {}

std::vector<std::string> PendingDeletes::Added() const {
  std::vector<std::wstring> now = ReadList(view_);
  std::vector<std::string> added;
  // The list only grows until the next start: what is new lies after what was.
  const bool grown =
      now.size() >= before_.size() && std::equal(before_.begin(), before_.end(), now.begin());
  // Steps by pairs: with 2 strings before and 6 now, i is 2, then 4. If the old strings no longer
  // form the start, the whole list is taken as new.
  for (size_t i = grown ? before_.size() : 0; i + 1 < now.size(); i += 2) {
    if (!now[i + 1].empty()) continue;  // a rename, not a deletion
    std::wstring path = now[i];
    if (path.compare(0, 4, L"\\??\\") == 0) path = path.substr(4);
    added.push_back(Narrow(path));
  }
  return added;
}

bool PendingDeletes::IsCopy(const std::string& path) {
  char windows[MAX_PATH + 1] = "";
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  return n > 0 && SameStart(path, std::string(windows, n) + "\\Temp\\QuorvelRemoval-");
}

void PendingDeletes::RemoveCopies() const {
  for (const std::string& path : Added()) {
    if (!IsCopy(path)) continue;
    // An entry may be a file or a folder, and the call of the wrong kind simply fails. The folder
    // has to be empty by then, so the order of Added() matters.
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
  }
  // Read afresh, and restored only while the old strings still lead the list; otherwise it is left
  // alone.
  std::vector<std::wstring> now = ReadList(view_);
  if (now.size() >= before_.size() && std::equal(before_.begin(), before_.end(), now.begin()))
    WriteList(before_, view_);
}

}  // namespace testsupport
