// Reads a saved shell link back, through IShellLinkA and from the file's header.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace testsupport {

// What a saved shell link holds.
struct LinkInfo {
  bool Loaded = false;
  std::string Target, Arguments, WorkingFolder, IconFile, Description;
  int IconIndex = -1;
  WORD HotKey = 0;
  // From the file's header (Wine's IShellLinkA does not hand the show command back).
  uint32_t HeaderIconIndex = 0, HeaderShowCommand = 0, HeaderHotKey = 0;
};
LinkInfo ReadLink(const std::string& path);

}  // namespace testsupport
