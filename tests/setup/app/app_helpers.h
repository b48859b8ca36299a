// Helpers of the setup program's tests: pictures, cabinets, shell links, a
// unique product name, and the places the install writes to.
#pragma once
#include "support/shell_link.h"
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

// The lines of a log file (CR LF ended); none when there is no file.
std::vector<std::string> LogLines(const std::string& path);

// Deletes the Apps & Features entry a test's install made (the 64-bit view).
void RemoveEntry(const std::string& title);

// Shell links are read back with testsupport::ReadLink (support/shell_link.h).
using testsupport::LinkInfo;
using testsupport::ReadLink;

// Last-write time and attributes of a file.
FILETIME LastWrite(const std::string& path);
void SetLastWrite(const std::string& path, const SYSTEMTIME& utc);

}  // namespace setuptest
