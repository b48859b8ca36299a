// Junk files by the names the cleaner must find, show and delete as they are:
// a name in the ANSI code page, names outside it, and full paths longer than
// MAX_PATH, built below a given folder.
#pragma once
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_listing.h"

namespace cleanertest {

struct NameCase {
  const char* what;
  std::wstring relative;  // below the root, parts split by backslashes
};

// The cases below root (no trailing backslash). A long case pads its way with
// folders so that root + "\" + relative is that long (or one longer).
inline std::vector<NameCase> NameCases(const std::wstring& root) {
  const auto padded = [&](size_t total, const std::wstring& leaf) {
    std::wstring relative;
    size_t length = root.size() + 1 + leaf.size();
    for (wchar_t part = L'A'; length < total; ++part) {
      const size_t n = std::max<size_t>(1, std::min<size_t>(90, total - length - 1));
      relative += std::wstring(1, part) + std::wstring(n - 1, L'x') + L"\\";
      length += n + 1;
    }
    return relative + leaf;
  };
  return {
      {"in the code page", L"Plain Junk.TMP"},
      {"outside the code page", L"Sub\u4e2d\\Junk\u0101\u4e2d.tmp"},
      {"261 characters", padded(261, L"Long261.tmp")},
      {"about 300 characters", padded(300, L"Long300.tmp")},
      {"about 370 characters, outside the code page", padded(370, L"Long\u0101370.tmp")},
  };
}

// Makes root\relative with its folders, bytes long, through the "\\?\" form.
inline bool MakeJunkFile(const std::wstring& root, const std::wstring& relative, size_t bytes) {
  const std::wstring path = cleaner::LongPathForm(root + L"\\" + relative);
  for (size_t at = path.find(L'\\', 4 + root.size()); at != std::wstring::npos;
       at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::string content(bytes, 'j');
  DWORD written = 0;
  const bool ok = ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written,
                              nullptr) &&
                  written == content.size();
  CloseHandle(h);
  return ok;
}

inline bool ExistsW(const std::wstring& path) {
  return GetFileAttributesW(cleaner::LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace cleanertest
