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

// prefix followed by 32 hexadecimal digits nobody could know beforehand;
// empty when the system gives no random number.
std::string RandomName(const char* prefix);

// A private folder (MakePrivateFolder) made new in parent under prefix and a
// random name; a name taken meanwhile is refused, never reused. The folder
// path without a final backslash, or empty when none could be made.
std::string MakeFreshFolder(const std::string& parent, const char* prefix);

// The full form of a /LOG= path when it is a plain path of a drive or a share
// ("C:\...", "\\server\share\...", a relative one made full); empty for any
// other form, which the file calls take otherwise than a walk of its parts
// would: NT paths ("\??\C:\..."), device paths ("\\?\C:\...",
// "\\?\GLOBALROOT\...", "\\.\..."), a share's pipes and mailslots, device
// names (NUL, COM1.log) and streams ("x.log:s").
std::string PlainFullPath(const std::string& path);

// The first part of path (made full) that is a junction or symbolic link,
// from the drive down; empty when none is. Parts that do not exist yet end the
// walk. A path of a form that cannot be walked (a device path) comes back whole.
std::string FirstLinkInPath(const std::string& path);
std::wstring FirstLinkInPath(const std::wstring& path);

enum class TLogOpen {
  NoLog,
  Opened,
  // The run goes on without a log.
  NotOpened,
  // Refused, and the run ends at once: a part of the path is a link or became
  // one while it was opened, or the file opened is not the one named.
  ThroughLink,
  // Refused: not a plain path of a drive or a share (PlainFullPath).
  NotPlainPath,
  // Refused: the file has further names (hard links).
  OtherNames,
};

// True for the outcomes that end the run with exitcode::kLogRefused.
bool LogRefused(TLogOpen outcome);

// Opens the /LOG= file of an elevated run (path empty: NoLog), judged by its
// form, by a walk of its parts and then by what was opened; a refused log has
// nothing written to it, and a file made for it is deleted again.
TLogOpen OpenRunLog(TRunLog& log, const std::string& path);

// The text a windowed run shows for a refused log (LogRefused(outcome)):
// "The log path "%s" passes through the link "%s": nothing was done." and the like.
std::string LogRefusedText(const std::string& path, TLogOpen outcome);

// True when something, a file, a folder or a link, lies at "<program>.local":
// Windows takes a program's side-by-side libraries (the common controls its
// manifest asks for) from that folder first, whatever the library search says.
// (Wine does not.)
bool LocalRedirectionBeside(const std::string& program);

// "<name>.local lies beside this program; ..." for program's own file name.
std::string LocalRedirectionText(const std::string& program);

// What ends an elevated run before it begins.
struct TStartRefusal {
  int ExitCode = 0;   // 0: nothing does; the run goes on
  std::string Text;   // the error; already in the log when one was opened
  UINT BoxFlags = 0;  // further MessageBox flags for a windowed run's error box
};

// The checks both elevated programs make first, before any window library is
// loaded: no ".local" redirection beside the running program
// (exitcode::kLocalRedirection), then the /LOG= file (exitcode::kLogRefused),
// opened into log when it passes, then the program's own file, which must be
// held and be the image that runs (OwnFile, exitcode::kDamagedPackage). A windowed run shows Text in an error box
// with BoxFlags added.
TStartRefusal CheckElevatedStart(TRunLog& log, const std::string& logPath);
