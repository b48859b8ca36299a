// A package file held as the elevated programs hold their own file (read,
// sharing read only), for the tests that hand one to the package readers.
#pragma once
#include <windows.h>

#include <string>

#include "OwnFile.h"

namespace testsupport {

struct HeldFile {
  explicit HeldFile(const std::string& path)
      : file{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr),
             path} {}
  ~HeldFile() {
    if (file.Handle != INVALID_HANDLE_VALUE) CloseHandle(file.Handle);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  THeldFile file;
};

}  // namespace testsupport
