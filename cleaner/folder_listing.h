// One directory read of a folder: every entry with its attributes and full size.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cleaner {

struct ListedEntry {
  std::string name;  // as an ANSI read gives it: '?' (or a look-alike) for what the code page lacks
  DWORD attributes;
  uint64_t size;  // full 64-bit byte count
  // The real name, kept only when name does not lead back to it (it does not
  // round-trip through the ANSI code page); the file is then reached through it.
  std::wstring wideName;
  bool ReachedByName() const { return wideName.empty(); }
};

// Reads folder (ending in a backslash) once. "." and ".." are left out. False, with
// nothing listed, when the folder cannot be read (missing, no access, path too long).
bool ListFolder(const std::wstring& folder, std::vector<ListedEntry>& entries);
bool ListFolder(const std::string& folder, std::vector<ListedEntry>& entries);

// Text conversions through the ANSI code page, as the system's "A" calls make them.
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text);

// The directory read's first call; a test may put an older platform's answer in.
using FindFirstFileExFn = HANDLE(WINAPI*)(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS,
                                          LPVOID, DWORD);
extern FindFirstFileExFn FindFirstForListing;

// A junction or symbolic link to a folder: its target may lie anywhere, even above it.
inline bool IsFolderLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace cleaner
