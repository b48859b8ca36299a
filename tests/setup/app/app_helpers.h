// Helpers of the setup program's tests: pictures, cabinets, shell links, a
// unique product name, and the places the install writes to.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace setuptest {

// A 24-bit Windows bitmap file of the given size.
std::string BitmapFile(int width, int height);
// A product name no other test run uses ("QvSetup<pid>_<n><suffix>").
std::string UniqueName(const std::string& suffix = "");
// The start menu's Programs folder and the desktop, with a trailing backslash.
std::string ProgramsFolder();
std::string DesktopFolderPath();
// The unpack folder under the Windows directory.
std::string UnpackFolderPath();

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

// Last-write time and attributes of a file.
FILETIME LastWrite(const std::string& path);
void SetLastWrite(const std::string& path, const SYSTEMTIME& utc);

}  // namespace setuptest
