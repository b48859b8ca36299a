// One directory read of a folder: every entry with its attributes and full size,
// and the path forms the scanner and the cleaning run reach files by.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ITools.h"
#include "MBCSUtil.h"

namespace cleaner {

struct ListedEntry {
  std::wstring name;  // as the file system spells it
  // The name in the ANSI code page, for the masks: '?' for each character the
  // code page lacks (never a look-alike letter, which a mask could match).
  std::string ansiName;
  DWORD attributes;
  uint64_t size;  // full 64-bit byte count
};

// Reads folder (ending in a backslash, in any form the wide calls take, "\\?\"
// included) once. "." and ".." are left out. False, with nothing listed, when
// the folder cannot be read (missing, no access).
bool ListFolder(const std::wstring& folder, std::vector<ListedEntry>& entries);
bool ListFolder(const std::string& folder, std::vector<ListedEntry>& entries);


// LongPathForm is the shared path tool's.
using ::LongPathForm;

// The name the system gives what an open handle is, in the "\\?\" form; empty
// when the system cannot name it.
std::wstring FinalPathOfHandle(HANDLE handle);

// Equal, letters compared without regard to case, as the file system compares names.
bool SamePathText(const std::wstring& a, const std::wstring& b);

// The directory read's first call; a test may put an older platform's answer in.
using FindFirstFileExFn = HANDLE(WINAPI*)(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS,
                                          LPVOID, DWORD);
extern FindFirstFileExFn FindFirstForListing;

// A junction or symbolic link to a folder: its target may lie anywhere, even above it.
inline bool IsFolderLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace cleaner
