#include "ElevatedStart.h"

#include <objbase.h>
#include <sddl.h>

#include <cctype>

#include "ExitCodes.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "OwnFile.h"
#include "TextFormat.h"

void LimitLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  // Windows 8 on, and Vista or 7 with their loader update; else the current
  // folder at least leaves the search.
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
  // The shell loads COM's library, and the common controls the blending one,
  // on their own when they first need them, and not every system's loader
  // applies the limit to such loads (Wine's does not): loaded now from
  // System32, they are found loaded.
  for (const char* name : {"ole32.dll", "msimg32.dll"}) LoadSystemLibrary(name);
}

bool MakeFolderWithSddl(const std::string& folder, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL made = CreateDirectoryA(folder.c_str(), &attributes);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made;
}

bool MakePrivateFolder(const std::string& folder) {
  return MakeFolderWithSddl(folder, kPrivateFolderSddl);
}

std::string SystemTempFolder() {
  char buffer[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return "";
  return AddSlash(std::string(buffer, n)) + "Temp";
}

std::string RandomName(const char* prefix) {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return "";
  char name[96];
  FormatTo(name, sizeof name, "%s%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", prefix,
           static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
           guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
           guid.Data4[6], guid.Data4[7]);
  return name;
}

std::string MakeFreshFolder(const std::string& parent, const char* prefix) {
  if (parent.empty()) return "";
  // A few tries: a name taken meanwhile is refused by CreateDirectory, never reused.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = RandomName(prefix);
    if (name.empty()) return "";
    const std::string folder = AddSlash(parent) + name;
    if (MakePrivateFolder(folder)) return IsLink(folder) ? "" : folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

std::string PlainFullPath(const std::string& path) {
  std::string text = path;
  for (char& c : text)
    if (c == '/') c = '\\';
  // The system hands these on as they are written, not made full: they may name
  // any object of the system, and what a walk of their text would look at is
  // not what they open ("\??\C:\x" walks as "C:\??\C:\x").
  for (const char* device : {"\\??\\", "\\\\?\\", "\\\\.\\"})
    if (text.compare(0, 4, device) == 0) return "";
  if (text == "\\\\?" || text == "\\\\.") return "";
  const std::string made = FullPathOf(text);
  if (made.empty()) return "";
  size_t names = 0;
  if (made.size() >= 3 && std::isalpha(static_cast<unsigned char>(made[0])) && made[1] == ':' &&
      made[2] == '\\') {
    names = 3;
  } else if (made.compare(0, 2, "\\\\") == 0) {
    // A device name made full ("\\.\NUL") names no server.
    const size_t server = made.find('\\', 2);
    if (server == std::string::npos || server == 2) return "";
    const std::string host = made.substr(2, server - 2);
    if (host == "." || host == "?") return "";
    const size_t share = made.find('\\', server + 1);
    if (share == std::string::npos || share == server + 1) return "";
    // A server's named pipes and mailslots, not files of a share.
    std::string shareName = made.substr(server + 1, share - server - 1);
    for (char& c : shareName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (shareName == "PIPE" || shareName == "MAILSLOT") return "";
    names = share + 1;
  } else {
    return "";
  }
  // Plain names only: no device name, no stream, nothing the system drops.
  return IsPlainSubPath(made.substr(names)) ? made : "";
}

std::wstring FirstLinkInPath(const std::wstring& path) {
  const std::wstring text = FullPathOf(path);
  if (text.empty()) return L"";
  // Device paths name no folders a walk could check: refused whole.
  if (text.compare(0, 4, L"\\\\?\\") == 0 || text.compare(0, 4, L"\\\\.\\") == 0) return text;
  // The drive ("C:\\") or share ("\\\\server\\share\\") is where the walk starts.
  size_t start = 0;
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') {
    start = 3;
  } else if (text.compare(0, 2, L"\\\\") == 0) {
    const size_t server = text.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : text.find(L'\\', server + 1);
    if (share == std::wstring::npos) return text;
    start = share + 1;
  } else {
    return text;
  }
  return FirstLinkBelow(text.substr(0, start), text.substr(start));
}

std::string FirstLinkInPath(const std::string& path) {
  return AnsiFromWide(FirstLinkInPath(WideFromAnsi(path)), true);
}

namespace {

constexpr char kLogThroughLink[] =
    "The log path \"%s\" passes through the link \"%s\": nothing was done.";
constexpr char kLogNotPlain[] =
    "The log path \"%s\" is not a plain path of a drive or a share: nothing was done.";
constexpr char kLogOtherNames[] =
    "The log file \"%s\" has more than one name (a hard link): nothing was done.";
constexpr char kLocalRedirection[] =
    "%s.local lies beside this program; Windows would load libraries from it. Delete it and run "
    "the program again.";

}  // namespace

// Set by tests only, to change the path between its walk and its open.
void (*gBetweenLogWalkAndOpen)() = nullptr;

bool LogRefused(TLogOpen outcome) {
  return outcome == TLogOpen::ThroughLink || outcome == TLogOpen::NotPlainPath ||
         outcome == TLogOpen::OtherNames;
}

TLogOpen OpenRunLog(TRunLog& log, const std::string& path) {
  if (path.empty()) return TLogOpen::NoLog;
  // Judged before anything is opened or made; the full text is what is walked
  // and what is opened.
  const std::string full = PlainFullPath(path);
  if (full.empty()) return TLogOpen::NotPlainPath;
  if (!FirstLinkInPath(full).empty()) return TLogOpen::ThroughLink;
  if (gBetweenLogWalkAndOpen) gBetweenLogWalkAndOpen();
  TLogFault fault = TLogFault::None;
  if (log.Open(full, &fault)) return TLogOpen::Opened;
  switch (fault) {
    case TLogFault::NotAsNamed:
      return TLogOpen::ThroughLink;
    case TLogFault::OtherNames:
      return TLogOpen::OtherNames;
    default:
      // A link put at the name after the walk stops the open itself.
      return FirstLinkInPath(full).empty() ? TLogOpen::NotOpened : TLogOpen::ThroughLink;
  }
}

std::string LogRefusedText(const std::string& path, TLogOpen outcome) {
  if (outcome == TLogOpen::NotPlainPath) return Format(kLogNotPlain, path.c_str());
  if (outcome == TLogOpen::OtherNames) return Format(kLogOtherNames, path.c_str());
  const std::string full = PlainFullPath(path);
  const std::string link = full.empty() ? "" : FirstLinkInPath(full);
  return Format(kLogThroughLink, path.c_str(), (link.empty() ? path : link).c_str());
}

bool LocalRedirectionBeside(const std::string& program) {
  // A link counts as itself, whatever it leads to (or if it leads nowhere yet).
  return !program.empty() && ListedAttributes(program + ".local") != INVALID_FILE_ATTRIBUTES;
}

std::string LocalRedirectionText(const std::string& program) {
  const size_t cut = program.find_last_of("\\/");
  return Format(kLocalRedirection,
                (cut == std::string::npos ? program : program.substr(cut + 1)).c_str());
}

TStartRefusal CheckElevatedStart(TRunLog& log, const std::string& logPath) {
  const std::string program = OwnHeldFile().Path;
  const bool redirected = LocalRedirectionBeside(program);
  const TLogOpen opened = OpenRunLog(log, logPath);
  TStartRefusal refusal;
  if (redirected) {
    refusal.ExitCode = exitcode::kLocalRedirection;
    refusal.Text = LocalRedirectionText(program);
    // An ordinary box creates its buttons under the program's manifest, which
    // would load the common controls from the ".local" folder; a service
    // notification box is shown by the system, with no window in this process.
    // (Wine shows it as an ordinary box, and has no ".local" redirection.)
    refusal.BoxFlags = MB_SERVICE_NOTIFICATION;
    log.Line(refusal.Text);
  } else if (LogRefused(opened)) {
    refusal.ExitCode = exitcode::kLogRefused;
    refusal.Text = LogRefusedText(logPath, opened);
  } else if (OwnFile().State != TOwnFileState::Opened) {
    // What the run would read is not known to be what was started.
    refusal.ExitCode = exitcode::kDamagedPackage;
    refusal.Text = OwnFileFaultText(OwnFile(), program);
    log.Line(refusal.Text);
  }
  return refusal;
}
