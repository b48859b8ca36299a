// One directory read of a folder: every entry with its attributes and full size.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cleaner {

struct ListedEntry {
  std::string name;
  DWORD attributes;
  uint64_t size;  // full 64-bit byte count
};

// Reads folder (ending in a backslash) once. "." and ".." are left out. False, with
// nothing listed, when the folder cannot be read (missing, no access, path too long).
bool ListFolder(const std::string& folder, std::vector<ListedEntry>& entries);

// A junction or symbolic link to a folder: its target may lie anywhere, even above it.
inline bool IsFolderLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace cleaner
