// The names a product may hold, for the tests that pack, check and install
// them: ANSI, Greek, Japanese, an emoji, a name of 255 characters and a path of
// 400 characters. Files are made and read through "\\?\" paths.
#pragma once
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ITools.h"

namespace testsupport {

struct NameRow {
  const char* what;
  std::wstring relative;  // below the product's folder, as it is stored
  std::string content;
};

// A folder below base (no trailing backslash) whose own path is length
// characters long, made with its parents.
inline std::wstring PaddedFolder(const std::wstring& base, size_t length) {
  std::wstring path = base;
  for (wchar_t part = L'a'; path.size() < length; ++part) {
    const size_t n = std::min<size_t>(100, length - path.size() - 1);
    path += L"\\" + std::wstring(1, part) + std::wstring(n ? n - 1 : 0, L'p');
    CreateDirectoryW(LongFullPath(path).c_str(), nullptr);
  }
  return path;
}

// The rows for a product folder of productLength characters (at least 150): the
// deep row's source path is then 400 characters, and its stored name fits the
// cabinet's 255 bytes.
inline std::vector<NameRow> NameRows(size_t productLength) {
  std::wstring deep = L"Prod\\deep";
  const long want = 400 - static_cast<long>(productLength) - 1;
  for (wchar_t part = L'A'; want - static_cast<long>(deep.size()) > 30; ++part)
    deep += L"\\" + std::wstring(1, part) +
            std::wstring(std::min<long>(60, want - static_cast<long>(deep.size()) - 20), L'd');
  deep += L"\\" + std::wstring(want - deep.size() - 5, L'f') + L".txt";
  return {
      {"ANSI", L"Prod\\readme.txt", "plain"},
      {"Greek", L"Prod\\docs\\\u039f\u03b4\u03b7\u03b3\u03af\u03b5\u03c2.txt", "greek"},
      {"Japanese", L"Prod\\docs\\\u8aac\u660e\u66f8.txt", std::string("jp\0\x01\xff", 5)},
      {"an emoji", L"Prod\\notes \U0001F4DD.txt", "emoji"},
      {"255 characters", std::wstring(251, L'n') + L".txt", "long name"},
      {"a path of 400 characters", deep, std::string(70000, 'z')},
  };
}

inline bool WriteWide(const std::wstring& path, const std::string& bytes) {
  const std::wstring full = LongFullPath(path);
  MakeDirs(full.substr(0, full.find_last_of(L'\\') + 1));
  HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                  done == bytes.size();
  CloseHandle(h);
  return ok;
}

// False when the file is not there.
inline bool ReadWide(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFileW(LongFullPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char chunk[65536];
  DWORD n = 0;
  while (::ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  CloseHandle(h);
  return true;
}

}  // namespace testsupport
