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
// All users' Start-menu Programs folder and the public desktop, where the
// setup puts its links, with a trailing backslash.
std::string ProgramsFolder();
std::string DesktopFolderPath();
// Windows\Temp\TMP2486: the fixed folder earlier setups unpacked into, a name
// any user may plant a folder at. The setup never touches it.
std::string UnpackFolderPath();
// The setup's own unpack folders now in the system's Windows\Temp
// ("QuorvelSetup-" and a random name), sorted.
std::vector<std::string> SetupUnpackFolders();
// The one of them whose script names title ("Title=title"); empty when none does.
std::string UnpackFolderOf(const std::string& title);

// The lines of a log file (CR LF ended); none when there is no file.
std::vector<std::string> LogLines(const std::string& path);

// Every value of the Apps & Features entry keyName, name, type and bytes, in
// the registry's order; empty when there is no such key.
std::string KeyBytes(const std::string& keyName);

// Deletes the Apps & Features entry a test's install made (the 64-bit view).
void RemoveEntry(const std::string& title);

// Shell links are read back with testsupport::ReadLink (support/shell_link.h).
using testsupport::LinkInfo;
using testsupport::ReadLink;

// Last-write time and attributes of a file.
FILETIME LastWrite(const std::string& path);
void SetLastWrite(const std::string& path, const SYSTEMTIME& utc);

}  // namespace setuptest
