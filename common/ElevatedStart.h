// What the setup and removal programs, which run as administrator from folders
// others can write (Downloads, the temporary folders), trust: libraries from
// System32 only, folders of their own that only administrators can change, and
// no path an administrator hands them that passes through a link.
#pragma once
#include <windows.h>

#include <string>

#include "RunLog.h"

// Takes the program's own folder, the current folder and PATH out of the
// library search for every later load, the system libraries' own loads
// included, and loads from System32 the libraries the shell and the common
// controls load for themselves.
// Called first thing; the programs import only known system libraries, which
// the loader never takes from beside the program.
void LimitLibrarySearch();

// Loads a library of the system from System32 only; nullptr when it cannot.
HMODULE LoadSystemLibrary(const char* name);

// The security descriptor of the folders the programs make for their own use:
// full control for SYSTEM and Administrators, passed on to everything made
// inside, nothing inherited from the parent, no entry for anyone else.
inline constexpr char kPrivateFolderSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The security descriptor of a product's own folder the setup makes outside
// the Program Files folders: the rights that matter there, Program Files' own,
// for what is installed and later started elevated (the removal program). Full
// control for SYSTEM and Administrators, read and execute (0x1200a9: read
// data, attributes and extended attributes, traverse, read control,
// synchronize) for Users, passed on to everything inside, nothing inherited
// from a parent that may let any user write.
inline constexpr char kProductFolderSddl[] =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Creates folder new (never one already there) with the descriptor that sddl
// describes, in one call, so that its rights hold from its first moment. False
// when the folder was not made (GetLastError tells why).
bool MakeFolderWithSddl(const std::string& folder, const char* sddl);

// Creates folder new with kPrivateFolderSddl (MakeFolderWithSddl), so that
// nobody else can add to it or change it at any moment.
bool MakePrivateFolder(const std::string& folder);

// The Windows folder's Temp, from the system's own Windows folder (on a
// Remote Desktop server GetWindowsDirectory answers a private one per user).
// Anyone may add a folder there, but nobody may delete or rename another's.
std::string SystemTempFolder();

// A private folder (MakePrivateFolder) made new in parent under prefix and a
// random name; a name taken meanwhile is refused, never reused. The folder
// path without a final backslash, or empty when none could be made.
std::string MakeFreshFolder(const std::string& parent, const char* prefix);

// The first part of path (made full) that is a junction or symbolic link,
// from the drive down; empty when none is. Parts that do not exist yet end the
// walk. A path of a form that cannot be walked (a device path) comes back whole.
std::string FirstLinkInPath(const std::string& path);

enum class TLogOpen { NoLog, Opened, NotOpened, ThroughLink };

// Opens the /LOG= file of an elevated run (path empty: NoLog). ThroughLink,
// with nothing written, when a part of the path is a link or became one while
// it was opened; the run then ends at once. NotOpened: the run goes on without.
TLogOpen OpenRunLog(TRunLog& log, const std::string& path);

// "The log path "%s" passes through the link "%s": nothing was done." The
// text a windowed run shows for ThroughLink.
std::string LogThroughLinkText(const std::string& path);
