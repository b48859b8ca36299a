#include "Journal.h"

#include <aclapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "Deletion.h"
#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "UninstallEntry.h"

// One change the run is about to make.
struct TJournalRecord {
  // 'D' folder made, 'N' file new, 'R' file replaced (or, in a removal, moved
  // aside), 'E' entry written or deleted, 'B' backup folder made; a removal's
  // 'T' folder moved aside whole, 'F' folder to remove at the end and 'C' all aside
  char Kind = 0;
  std::string Path;    // the folder or file; for 'E' the entry's key name
  std::string Backup;  // 'R', 'T': where the old file or folder went
  std::string Identity;  // 'R', 'T': what it is (FileIdentityOf)
  bool Done = true;      // in the run: the change was made
  // 'E': whether the key was there, and its values as they were.
  bool Existed = false;
  struct Value {
    std::string Name;
    DWORD Type = 0;
    std::string Data;
  };
  std::vector<Value> Values;
};

namespace {

const char kJournalName[] = "journal.txt";
// The run's backup folders: this prefix and a random name.
const char kBackupPrefix[] = "backup ";
const char kInstallBackupPrefix[] = "~Quorvel rollback ";
const char kHeader[] = "Quorvel install journal 2";
const char kRemovalHeader[] = "Quorvel removal journal 1";
// Far deeper than any path the system allows: a walk stops there.
constexpr int kMaxDepth = 4096;
const char kKeptSuffix[] = " left";

// The access a held folder asks, and its sharing: others may read and write
// in it, nobody may rename or delete it while it is held.
constexpr DWORD kHeldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                              SYNCHRONIZE;
constexpr DWORD kHeldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string DefaultJournalRoot() {
  return AddSlash(ProgramFilesFolder()) + "Common Files\\Quorvel Setup";
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += kDigits[c >> 4], out += kDigits[c & 15];
  return out;
}

bool Unhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// The journal's lines for one record.
std::string Lines(const TJournalRecord& r) {
  std::string text = std::string(1, r.Kind) + "\t" + r.Path;
  if (r.Kind == 'R' || r.Kind == 'T') text += "\t" + r.Backup + "\t" + r.Identity;
  if (r.Kind == 'E') text += std::string("\t") + (r.Existed ? "1" : "0");
  text += "\r\n";
  for (const TJournalRecord::Value& v : r.Values)
    text += "V\t" + Hex(v.Name) + "\t" + std::to_string(v.Type) + "\t" + Hex(v.Data) + "\r\n";
  return text;
}

// Records from a journal's text; false when a line is no record.
bool ParseJournal(const std::string& text, std::string& installFolder, std::string& root,
                  bool& removal, std::vector<TJournalRecord>& records) {
  size_t start = 0;
  bool header = false;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without its end was cut off by the end of the process: the
    // change it announced was not begun.
    if (end == std::string::npos) break;
    const std::vector<std::string> f = Fields(text.substr(start, end - start));
    start = end + 2;
    if (!header) {
      if (f.size() != 3 || (f[0] != kHeader && f[0] != kRemovalHeader)) return false;
      removal = f[0] == kRemovalHeader;
      installFolder = f[1];
      root = f[2];
      header = true;
      continue;
    }
    if (f[0] == "V" && f.size() == 4 && !records.empty() && records.back().Kind == 'E') {
      TJournalRecord::Value v;
      if (!Unhex(f[1], v.Name) || !Unhex(f[3], v.Data)) return false;
      v.Type = static_cast<DWORD>(std::strtoul(f[2].c_str(), nullptr, 10));
      records.back().Values.push_back(std::move(v));
      continue;
    }
    TJournalRecord r;
    if (f[0].size() != 1 || f.size() < 2) return false;
    r.Kind = f[0][0];
    r.Path = f[1];
    if ((r.Kind == 'R' || (removal && r.Kind == 'T')) && f.size() == 4 && !f[3].empty())
      r.Backup = f[2], r.Identity = f[3];
    else if (r.Kind == 'E' && f.size() == 3)
      r.Existed = f[2] == "1";
    else if (!((r.Kind == 'D' || r.Kind == 'N' || r.Kind == 'B' ||
                (removal && (r.Kind == 'F' || r.Kind == 'C'))) &&
               f.size() == 2))
      return false;
    records.push_back(std::move(r));
  }
  return header;
}

// What a record's path text names: its "\\?\" form in UTF-8 (a name the
// ANSI code page cannot spell, or a path past MAX_PATH), else ANSI text.
std::wstring RecordPath(const std::string& text) {
  if (text.compare(0, 4, "\\\\?\\") == 0) return PlainPathForm(WideFromUtf8(text));
  return WideFromAnsi(text);
}

// What a record of path (full, wide) holds: the ANSI text when the code page
// spells it and the ANSI calls reach it (that text in ansi), else its "\\?\"
// form in UTF-8.
bool AnsiRecordable(const std::wstring& path, std::string& ansi) {
  return path.size() < MAX_PATH && AnsiSpelling(path, ansi);
}
bool AnsiRecordable(const std::wstring& path) {
  std::string ansi;
  return AnsiRecordable(path, ansi);
}
std::string RecordText(const std::wstring& path) {
  std::string ansi;
  return AnsiRecordable(path, ansi) ? ansi : Utf8FromWide(LongPathForm(path));
}

// The form a wide call takes a full path in: as it is, or "\\?\" past MAX_PATH.
std::wstring CallForm(const std::wstring& path) {
  return path.size() < MAX_PATH ? path : LongPathForm(path);
}

// The final path of what h opens, in the plain form the walk builds paths in.
std::wstring FinalOf(HANDLE h) { return PlainPathForm(FinalPathOfW(h)); }

// For the window's ANSI text and the results: the code page's best spelling.
std::string Shown(const std::wstring& path) { return AnsiFromWide(path, true); }

// A folder in one comparable form: full, long names, upper case, no final
// backslash; empty when it cannot be compared.
std::wstring Comparable(const std::wstring& folder) {
  if (folder.empty()) return L"";
  std::wstring text = FullPathOf(folder);
  if (text.empty()) return L"";
  std::wstring longer(32768, L'\0');
  const DWORD n = GetLongPathNameW(LongPathForm(text).c_str(), longer.data(),
                                   static_cast<DWORD>(longer.size()));
  if (n > 0 && n < longer.size()) text = PlainPathForm(longer.substr(0, n));
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  std::wstring upper(text.size(), L'\0');
  const int got = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(),
                               static_cast<int>(text.size()), upper.data(),
                               static_cast<int>(upper.size()));
  if (got != static_cast<int>(upper.size())) return L"";
  return upper;
}

bool SameFolderW(const std::wstring& a, const std::wstring& b) {
  const std::wstring first = Comparable(a);
  return !first.empty() && first == Comparable(b);
}

// True when path lies strictly inside folder (both full, compared as the
// system compares names).
bool InsideW(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty()) return false;
  const std::wstring p = Comparable(path), f = Comparable(folder);
  if (p.empty() || f.empty() || p.size() <= f.size()) return false;
  return p.compare(0, f.size(), f) == 0 && (p[f.size()] == L'\\' || f.back() == L'\\');
}
bool Inside(const std::string& path, const std::string& folder) {
  return InsideW(RecordPath(path), RecordPath(folder));
}

// A drive path ("C:\\...") or a share path ("\\\\server\\share\\..."), nothing else.
bool IsPlainWide(const std::wstring& path) {
  if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\') return true;
  if (path.size() < 5 || path.compare(0, 2, L"\\\\") != 0 || path[2] == L'?' || path[2] == L'.')
    return false;
  const size_t server = path.find(L'\\', 2);
  return server != std::wstring::npos && server > 2 && server + 1 < path.size() &&
         path[server + 1] != L'\\';
}

// The Root's tree is the install's when Root is the install folder or above
// it, and no folder of the system's.
bool RootCounts(const TJournalPlaces& places) {
  return !places.Root.empty() &&
         (SameFolder(places.Root, places.InstallFolder) ||
          Inside(places.InstallFolder, places.Root)) &&
         !HoldsSystemFolder(places.Root);
}

// Where a record may point: the install folder and below, the group below the
// Programs folder, a link directly in the desktop folder, the journal's own backups.
bool Confined(const TJournalRecord& r, const TJournalPlaces& places, const std::string& journal) {
  const std::wstring install = WideFromAnsi(places.InstallFolder);
  const auto allowed = [&](const std::wstring& path, bool file) {
    if (!IsPlainWide(path) || path.find(L"..") != std::wstring::npos) return false;
    if (SameFolderW(path, install) && !file) return true;
    if (InsideW(path, install) || InsideW(path, WideFromAnsi(places.Programs)) ||
        InsideW(path, WideFromAnsi(places.UserPrograms)))
      return true;
    if (RootCounts(places) && InsideW(path, WideFromAnsi(places.Root))) return true;
    const size_t cut = path.find_last_of(L'\\');
    return file && cut != std::wstring::npos &&
           (SameFolderW(path.substr(0, cut + 1), WideFromAnsi(places.Desktop)) ||
            (!places.UserDesktop.empty() &&
             SameFolderW(path.substr(0, cut + 1), WideFromAnsi(places.UserDesktop))));
  };
  const std::wstring path = RecordPath(r.Path);
  const auto inBackups = [&] {
    const std::wstring backup = RecordPath(r.Backup);
    return InsideW(backup, WideFromAnsi(journal)) || InsideW(backup, install);
  };
  switch (r.Kind) {
    case 'D':
      // The folders above the install folder that the run made (its Root) too:
      // they go only when empty.
      return allowed(path, false) ||
             (IsPlainWide(path) && path.size() > 3 && InsideW(install, path));
    case 'N':
      return allowed(path, true);
    case 'F':
      return allowed(path, false);
    case 'R':
      return allowed(path, true) && inBackups();
    case 'T':
      // Only a folder below the install folder moves whole.
      return allowed(path, false) && InsideW(path, install) && inBackups();
    case 'E':
      return UninstallKeyName(r.Path) == r.Path;
    default:
      return false;
  }
}

DWORD TagOf(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)
             ? tag.FileAttributes
             : INVALID_FILE_ATTRIBUTES;
}

bool StillNamed(HANDLE h, const std::wstring& path);

// A folder opened as itself and held; INVALID_HANDLE_VALUE unless it is a
// folder reached through no link.
HANDLE OpenFolderAsNamed(const std::wstring& path, DWORD access, DWORD& error) {
  THandle h(CreateFileW(CallForm(path).c_str(), access, kHeldShare, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.ok()) {
    error = GetLastError();
    return INVALID_HANDLE_VALUE;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  error = ERROR_CANT_RESOLVE_FILENAME;
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return INVALID_HANDLE_VALUE;
  // No link in any part of the path, from the drive down, once it is open.
  if (!FirstLinkInPath(path).empty() || !StillNamed(h.get(), path)) return INVALID_HANDLE_VALUE;
  error = ERROR_SUCCESS;
  return h.release();
}
// The same for a record's path text.
HANDLE OpenFolderAsNamed(const std::string& path, DWORD access, DWORD& error) {
  return OpenFolderAsNamed(RecordPath(path), access, error);
}

// True while the folder h holds is still where path names it: path, opened
// again as itself, opens it and no other, and is no link. (Wine keeps the name
// a handle was opened by, whatever happens to the folder later; a second open
// tells.)
bool StillNamed(HANDLE h, const std::wstring& path) {
  THandle again(CreateFileW(CallForm(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
  const std::string identity = FileIdentityOf(h);
  return again.ok() && !(TagOf(again.get()) & FILE_ATTRIBUTE_REPARSE_POINT) && !identity.empty() &&
         FileIdentityOf(again.get()) == identity;
}
bool StillNamed(HANDLE h, const std::string& path) { return StillNamed(h, RecordPath(path)); }

using TListed = std::vector<std::pair<std::wstring, DWORD>>;

// The entries of folder (no final backslash) as listed, with their
// attributes; listed false when the folder could not be listed at all.
TListed ListedEntries(const std::wstring& folder, bool* listed = nullptr) {
  TListed entries;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(LongPathForm(folder + L"\\*").c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (listed) *listed = search != INVALID_HANDLE_VALUE;
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
      entries.emplace_back(found.cFileName, found.dwFileAttributes);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

bool MissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The backup folders a take-back may restore from, held until they are
// removed or the take-back ends.
struct THeldFolders {
  std::vector<std::pair<std::string, HANDLE>> List;
  THeldFolders() = default;
  THeldFolders(const THeldFolders&) = delete;
  THeldFolders& operator=(const THeldFolders&) = delete;
  ~THeldFolders() {
    for (auto& entry : List) CloseHandle(entry.second);
  }
  // Takes over the run's own backup folders (TJournal::TBackups) that were made.
  template <class Backups>
  void TakeOver(Backups& backups) {
    for (auto& b : backups)
      if (b.Folder.ok()) List.emplace_back(b.Path, b.Folder.release());
  }
  HANDLE Find(const std::string& folder) const {
    for (const auto& [path, h] : List)
      if (_stricmp(path.c_str(), folder.c_str()) == 0) return h;
    return INVALID_HANDLE_VALUE;
  }
};

enum class TStep { Done, Nothing, Left };

// One record's step, through handles: its folder opened and checked, the hook,
// the name opened in that folder, the folder checked again, then the change.
TStep TakeBackFile(const TJournalRecord& r, const THeldFolders& backups) {
  const std::wstring path = RecordPath(r.Path);
  const size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return TStep::Left;
  const std::wstring parentPath = path.substr(0, cut + 1), name = path.substr(cut + 1);
  // 'R': the backup, which must be the very file the run moved.
  THandle backup;
  if (r.Kind == 'R' || r.Kind == 'T') {
    const size_t at = r.Backup.find_last_of('\\');
    const HANDLE folder =
        at == std::string::npos ? INVALID_HANDLE_VALUE : backups.Find(r.Backup.substr(0, at));
    if (folder == INVALID_HANDLE_VALUE)
      return ListedAttributes(r.Backup.substr(0, at == std::string::npos ? 0 : at)) ==
                     INVALID_FILE_ATTRIBUTES
                 ? TStep::Nothing  // no backup folder: nothing was moved
                 : TStep::Left;
    DWORD error = 0;
    // A removal moves links to folders aside too, as themselves.
    backup.Reset(OpenInFolder(folder, r.Backup.substr(at + 1), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ,
                              r.Kind == 'T' ? TEntryKind::Folder : TEntryKind::Any, error));
    if (!backup.ok()) return MissingError(error) ? TStep::Nothing : TStep::Left;
    if (FileIdentityOf(backup.get()) != r.Identity) return TStep::Left;  // not the run's
  }
  DWORD error = 0;
  THandle parent(OpenFolderAsNamed(parentPath, kHeldAccess, error));
  if (!parent.ok())
    return MissingError(error) && r.Kind != 'R' && r.Kind != 'T' ? TStep::Nothing : TStep::Left;
  if (TakeBackBetweenCheckAndUse) TakeBackBetweenCheckAndUse(r.Kind, r.Path);
  THandle item(OpenInFolder(parent.get(), name,
                            DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            r.Kind == 'D' ? TEntryKind::Folder : TEntryKind::Any, error));
  const DWORD a = item.ok() ? TagOf(item.get()) : INVALID_FILE_ATTRIBUTES;
  // Held by another program, or a file where the run made a folder.
  if (!item.ok() && !MissingError(error)) return TStep::Left;
  if (r.Kind == 'N' && (!item.ok() || (a & FILE_ATTRIBUTE_DIRECTORY)))
    return TStep::Nothing;  // the run made no file of that name
  if (r.Kind == 'D' && !item.ok()) return TStep::Nothing;  // never made
  // Whatever took a whole folder's name meanwhile is someone else's: it stays.
  if (r.Kind == 'T' && item.ok()) return TStep::Left;
  if (item.ok() &&
      (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) ||
       (r.Kind != 'D' && (a & FILE_ATTRIBUTE_DIRECTORY))))
    return TStep::Left;
  // The folder moved since it was checked: its name now leads elsewhere.
  if (!StillNamed(parent.get(), parentPath)) return TStep::Left;
  if (r.Kind == 'D') {
    // Only when empty: whatever someone else put in it stays. Some systems
    // refuse a folder that is not empty only when the handle closes.
    if (!DeleteThroughHandle(item.get())) return TStep::Nothing;
    item.Close();
    THandle still(OpenInFolder(parent.get(), name, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               TEntryKind::Any, error));
    return still.ok() ? TStep::Nothing : TStep::Done;
  }
  if (item.ok() && !DeleteThroughHandle(item.get())) return TStep::Left;
  item.Close();
  if (r.Kind == 'N') return TStep::Done;
  return RenameInto(backup.get(), parent.get(), name, error) ? TStep::Done : TStep::Left;
}

LONG OpenEntry(const std::string& keyName, REGSAM access, HKEY& key) {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + keyName).c_str(),
                       0, access, &key);
}

bool RestoreEntry(const TJournalRecord& r) {
  const std::string path = std::string(kUninstallKey) + "\\" + r.Path;
  if (!r.Existed) {
    const LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // Every value the run may have added goes, then the old ones come back.
  for (;;) {
    char name[16384];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (RegDeleteValueA(key, name) != ERROR_SUCCESS) break;
  }
  bool ok = true;
  for (const TJournalRecord::Value& v : r.Values)
    ok = RegSetValueExA(key, v.Name.c_str(), 0, v.Type,
                        reinterpret_cast<const BYTE*>(v.Data.data()),
                        static_cast<DWORD>(v.Data.size())) == ERROR_SUCCESS &&
         ok;
  RegCloseKey(key);
  return ok;
}

// Takes back records, last first.
TRollbackCount TakeBack(const std::vector<TJournalRecord>& records, const TJournalPlaces& places,
                        const std::string& journal, const THeldFolders& backups) {
  TRollbackCount count;
  // A file recorded as new and then as replaced was there before: once its
  // backup is back, the record of it as new is passed over.
  std::set<std::string> restored;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const TJournalRecord& r = *it;
    // A change never made; a removal's folders are removed only at its end.
    if (r.Kind == 'B' || r.Kind == 'F' || r.Kind == 'C' || !r.Done) continue;
    if (r.Kind == 'N' && restored.count(r.Path)) continue;
    if (!Confined(r, places, journal)) {
      ++count.Left;
      continue;
    }
    if (r.Kind == 'E') {
      if (RestoreEntry(r))
        ++count.Entries;
      else
        ++count.Left;
      continue;
    }
    if (r.Kind == 'R') restored.insert(r.Path);
    const TStep step = TakeBackFile(r, backups);
    if (step == TStep::Left) {
      ++count.Left;
    } else if (step == TStep::Done) {
      int& done = r.Kind == 'N'                    ? count.Removed
                  : r.Kind == 'R' || r.Kind == 'T' ? count.Restored
                                                   : count.Folders;
      ++done;
    }
  }
  return count;
}

// The journal's folder and its backups, gone.
void DeleteJournalFolder(const std::string& folder) {
  DeleteTree(folder, true, true, true);
}

}  // namespace

std::function<std::string()> JournalRoot = DefaultJournalRoot;
std::function<bool(const std::string&)> JournalFolderTrusted = AdministratorsOnlyFolder;
std::function<void(char, const std::string&)> TakeBackBetweenCheckAndUse;
std::function<void(const std::string&)> BackupFolderMade;

std::string TLeftJournal::Text() const {
  if (!Refusal.empty()) return Refusal;
  const std::string count = Count.Text();
  if (!Removal) return "Took back an install that did not end: " + count;
  if (Completed)
    return "Completed a removal that did not end, as it had moved all of the product aside "
           "already: " + count;
  return "Took back a removal that did not end, as it had not yet moved all of the product "
         "aside: " + count;
}

std::string TRollbackCount::Text() const {
  char text[160];
  FormatTo(text, sizeof text,
                "%d files removed, %d restored, %d folders removed, %d entries restored, %d left",
                Removed, Restored, Folders, Entries, Left);
  return text;
}

bool AdministratorsOnlyFolder(const std::string& folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const auto isAdminOrSystem = [](PSID sid) {
    return sid && (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                   IsWellKnownSid(sid, WinLocalSystemSid));
  };
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool trusted = isAdminOrSystem(owner) && dacl &&
                 GetSecurityDescriptorControl(sd, &control, &revision) &&
                 (control & SE_DACL_PROTECTED);
  for (DWORD i = 0; trusted && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
      trusted = false;
    } else if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      trusted = isAdminOrSystem(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    } else if (ace->AceType != ACCESS_DENIED_ACE_TYPE) {
      trusted = false;  // an entry of a kind not judged here
    }
  }
  LocalFree(sd);
  return trusted;
}

std::string InstallFolderKey(const std::string& installFolder) {
  // The nearest part that exists speaks for the name; the rest is taken as written.
  std::string existing = DelSlash(FullPathOf(installFolder)), rest;
  while (existing.size() > 3 && ListedAttributes(existing) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = existing.find_last_of('\\');
    if (cut == std::string::npos) break;
    rest = existing.substr(cut) + rest;
    existing = existing.substr(0, cut);
  }
  std::string key = ComparableFolderForm(existing);
  if (!rest.empty()) key += ComparableFolderForm("C:" + rest).substr(2);
  // FNV-1a, 64 bits: a fixed name for each folder, whatever its length.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  FormatTo(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

std::string JournalFolderFor(const std::string& installFolder) {
  return AddSlash(JournalRoot()) + "Install " + InstallFolderKey(installFolder);
}

std::string TRunLock::TakeOrAsk(const std::string& installFolder, const std::string& title,
                                const std::function<bool(const std::string& busy)>& retry) {
  while (!Take(installFolder)) {
    const std::string busy = "Another setup or removal of " + title +
                             " is under way. Wait for it to end, then run this one again.";
    if (!retry(busy)) return busy;
  }
  return "";
}

bool TRunLock::Take(const std::string& installFolder) {
  Release();
  // Global: a run of another session (a deployment tool's, a second user's)
  // counts too. One that ended without letting go (killed) leaves it
  // abandoned, which is as good as free: its journal is taken back next.
  const std::string name = "Global\\Quorvel Setup " + InstallFolderKey(installFolder);
  mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!mutex_) return false;  // another's object of that name, not ours to open
  const DWORD waited = WaitForSingleObject(mutex_, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;
  Release();
  return false;
}

void TRunLock::Release() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
  mutex_ = nullptr;
}

std::string KeptJournalFolderFor(const std::string& installFolder) {
  return JournalFolderFor(installFolder) + kKeptSuffix;
}

TJournal::TJournal(const TJournalPlaces& places, TJournalKind kind)
    : places_(places), kind_(kind) {
  const std::string root = JournalRoot();
  folder_ = places.JournalFolder.empty() ? JournalFolderFor(places.InstallFolder)
                                         : places.JournalFolder;
  // The root and the journal's folder are the administrators' alone from their
  // first moment. A journal still there (one that could not be taken back, or
  // another run's) is never written into: the caller keeps it aside first.
  if (ListedAttributes(root) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = DelSlash(root).find_last_of('\\');
    if (cut != std::string::npos) MakeDirs(root.substr(0, cut + 1));
    MakePrivateFolder(DelSlash(root));
  }
  DWORD code = 0;
  if (MakePrivateFolder(folder_))
    held_.Reset(OpenFolderAsNamed(folder_, kHeldAccess, code));
  else
    code = GetLastError();
  if (!held_.ok())
    throw std::runtime_error("cannot make the install journal \"" + folder_ + "\": " +
                             SystemErrorText(code));
  // In the folder made new just now, which only administrators may change.
  file_ = CreateFileA((AddSlash(folder_) + kJournalName).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    held_.Close();
    DeleteJournalFolder(folder_);
    throw std::runtime_error("cannot write the install journal \"" + folder_ + "\": " +
                             SystemErrorText(code));
  }
  const std::string header = std::string(kind == TJournalKind::Removal ? kRemovalHeader : kHeader) +
                             "\t" +
                             DelSlash(FullPathOf(places.InstallFolder)) + "\t" +
                             DelSlash(FullPathOf(places.Root)) + "\r\n";
  Write(header);
}

TJournal::~TJournal() {
  CloseReplaced();
  Unmap();
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

// Records go into a view of the file: in the system's cache at once, as a
// write would put them, and kept when the process ends at any instant, without
// a call into the system for each. The file grows ahead of them (zeros, which
// no reader takes for a line) and is cut to what was written at the end.
bool TJournal::Write(const std::string& text) {
  if (used_ + text.size() > mapped_) {
    Unmap();
    const uint64_t size = used_ + text.size() + std::max<uint64_t>(64 << 10, std::min<uint64_t>(used_, 8 << 20));
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, DWORD(size >> 32), DWORD(size),
                                  nullptr);
    view_ = mapping_ ? static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, SIZE_T(size)))
                     : nullptr;
    if (view_) mapped_ = size;
  }
  if (view_) {
    std::memcpy(view_ + used_, text.data(), text.size());
    used_ += text.size();
    return true;
  }
  // No view to be had: written as it is.
  Unmap();
  OVERLAPPED at{};
  at.Offset = DWORD(used_);
  at.OffsetHigh = DWORD(used_ >> 32);
  DWORD done = 0;
  if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &done, &at) ||
      done != text.size())
    return false;
  used_ += done;
  return true;
}

void TJournal::Unmap() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
  mapped_ = 0;
}

void TJournal::CloseReplaced() {
  for (const auto& [h, record] : replaced_) CloseHandle(h);
  replaced_.clear();
}

void TJournal::Append(TJournalRecord record) {
  const std::string text = Lines(record);
  // Appended before the change is made: a process ended at any instant leaves
  // every change it began recorded. (A power cut may lose what the system had
  // not yet written to the disk.)
  if (!Write(text))
    throw std::runtime_error("cannot write the install journal \"" + folder_ + "\": " +
                             SystemErrorText(GetLastError()));
  records_.push_back(std::move(record));
}

bool TJournal::MakeDirs(const std::string& folder) {
  std::vector<std::string> missing;
  std::string part = DelSlash(FullPathOf(folder));
  while (part.size() > 3 && ListedAttributes(part) == INVALID_FILE_ATTRIBUTES) {
    missing.push_back(part);
    const size_t cut = part.find_last_of('\\');
    if (cut == std::string::npos) break;
    part = part.substr(0, cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    BeforeFolder(*it);
    if (!CreateDirectoryA(it->c_str(), nullptr)) {
      // One made meanwhile by someone else is not the run's to remove.
      const DWORD error = GetLastError();
      records_.back().Done = false;
      if (error != ERROR_ALREADY_EXISTS) return SetLastError(error), false;
    }
  }
  return true;
}

void TJournal::BeforeFolder(const std::string& folder) {
  TJournalRecord r;
  r.Kind = 'D';
  r.Path = DelSlash(FullPathOf(folder));
  Append(r);
}

void TJournal::NotMade(const std::string& path) {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    if ((it->Kind == 'N' || it->Kind == 'D') && _stricmp(it->Path.c_str(), path.c_str()) == 0) {
      it->Done = false;
      return;
    }
}

namespace {

// The volume path a full path lies on ("C:\\", or a folder a volume is mounted
// at); empty when the system cannot say.
std::wstring VolumeOf(const std::wstring& path) {
  std::wstring volume(32768, L'\0');
  if (!GetVolumePathNameW(CallForm(path).c_str(), volume.data(),
                          static_cast<DWORD>(volume.size())))
    return L"";
  volume.resize(std::wcslen(volume.c_str()));
  return PlainPathForm(volume);
}

}  // namespace

TJournal::TBackups* TJournal::BackupFolderFor(const std::string& path, DWORD& error) {
  // A rename never crosses volumes: the backups of a file on another volume
  // than the journal go into a private folder in the install folder. The
  // volume is asked once a folder.
  const std::string parent = path.substr(0, path.find_last_of('\\') + 1);
  const auto known = sameVolume_.find(parent);
  bool same;
  if (known != sameVolume_.end()) {
    same = known->second;
  } else {
    const std::wstring a = VolumeOf(RecordPath(path)), b = VolumeOf(RecordPath(folder_));
    same = !a.empty() && _wcsicmp(a.c_str(), b.c_str()) == 0;
    sameVolume_[parent] = same;
  }
  TBackups& backups = backups_[same ? 0 : 1];
  if (backups.Folder.ok()) return &backups;
  // Made new, with a name nobody could know beforehand, and opened in the same
  // call: a folder or link already at a name is never taken for it.
  THandle inInstall;
  if (!same) {
    inInstall.Reset(OpenFolderAsNamed(DelSlash(places_.InstallFolder), kHeldAccess, error));
    if (!inInstall.ok()) return nullptr;
  }
  const HANDLE parentFolder = same ? held_.get() : inInstall.get();
  for (int attempt = 0; attempt < 8 && !backups.Folder.ok(); ++attempt) {
    const std::string name = RandomName(same ? kBackupPrefix : kInstallBackupPrefix);
    if (name.empty()) break;
    backups.Folder.Reset(MakeFolderIn(parentFolder, name, kPrivateFolderSddl,
                                      kHeldAccess | DELETE | FILE_ADD_FILE, kHeldShare, error));
    if (backups.Folder.ok())
      backups.Path = AddSlash(same ? folder_ : DelSlash(places_.InstallFolder)) + name;
    else if (error != ERROR_ALREADY_EXISTS)
      return nullptr;
  }
  if (!backups.Folder.ok()) return nullptr;
  // Recorded, so that a later run finds the backups of a run that did not end.
  TJournalRecord r;
  r.Kind = 'B';
  r.Path = backups.Path;
  Append(r);
  if (BackupFolderMade) BackupFolderMade(backups.Path);
  return &backups;
}

void TJournal::BeforeCreate(const std::string& path) {
  TJournalRecord r;
  r.Kind = 'N';
  // The extraction names every file by its full path: no second look at it.
  r.Path = path.size() > 2 && path[1] == ':' && path[2] == '\\' ? path : DelSlash(FullPathOf(path));
  Append(std::move(r));
}

bool TJournal::BeforeWrite(const std::string& path, DWORD& error) {
  if (ListedAttributes(path) == INVALID_FILE_ATTRIBUTES) {
    BeforeCreate(path);
    return true;
  }
  return Replace(path, error);
}

bool TJournal::Replace(const std::string& path, DWORD& error, bool listedPlain) {
  const std::string full =
      path.size() > 2 && path[1] == ':' && path[2] == '\\' ? path : DelSlash(FullPathOf(path));
  return Replace(WideFromAnsi(full), error, listedPlain);
}

bool TJournal::MoveAside(HANDLE item, const std::string& path, DWORD& error, bool checkNamed) {
  TBackups* backups = BackupFolderFor(path, error);
  if (!backups) return false;
  // Held, it cannot be renamed on Windows; Wine renames by the name it was
  // opened by, so a folder moved since is never renamed into.
  if ((checkNamed || !backups->Checked) && !StillNamed(backups->Folder.get(), backups->Path)) {
    error = ERROR_CANT_RESOLVE_FILENAME;
    return false;
  }
  TJournalRecord r;
  r.Kind = 'R';
  r.Path = path;
  // What the file is: a take-back restores the backup only when it is still this file.
  r.Identity = FileIdentityOf(item);
  if (r.Identity.empty()) {
    error = GetLastError();
    return false;
  }
  const std::string name = std::to_string(++backupCount_);
  r.Backup = AddSlash(backups->Path) + name;
  r.Done = false;
  Append(r);
  backups->Checked = true;
  // Into the held folder by its handle, whatever its name has become.
  if (!RenameInto(item, backups->Folder.get(), name, error)) return false;
  records_.back().Done = true;
  return true;
}

bool TJournal::MakeDirs(const std::wstring& folder) {
  std::wstring part = FullPathOf(folder);
  if (!part.empty() && part.back() == L'\\') part.pop_back();
  std::string ansi;
  if (AnsiRecordable(part, ansi)) return MakeDirs(ansi);
  std::vector<std::wstring> missing;
  while (part.size() > 3 && ListedAttributes(LongPathForm(part)) == INVALID_FILE_ATTRIBUTES) {
    missing.push_back(part);
    const size_t cut = part.find_last_of(L'\\');
    if (cut == std::wstring::npos) break;
    part = part.substr(0, cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    TJournalRecord r;
    r.Kind = 'D';
    r.Path = RecordText(*it);
    Append(r);
    if (!CreateDirectoryW(LongPathForm(*it).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      records_.back().Done = false;
      if (error != ERROR_ALREADY_EXISTS) return SetLastError(error), false;
    }
  }
  return true;
}

void TJournal::BeforeCreate(const std::wstring& path) {
  // The extraction names every file by its full path: no second look at it.
  const std::wstring full =
      path.size() > 2 && path[1] == L':' && path[2] == L'\\' ? path : FullPathOf(path);
  std::string ansi;
  if (AnsiRecordable(full, ansi)) return BeforeCreate(ansi);
  TJournalRecord r;
  r.Kind = 'N';
  r.Path = RecordText(full);
  Append(std::move(r));
}

void TJournal::NotMade(const std::wstring& path) { NotMade(RecordText(FullPathOf(path))); }

// The most replaced files held open to the end; past that, the rest are
// deleted by name in their held folder, as a left run's are.
constexpr size_t kMostHeldReplaced = 1 << 16;

bool TJournal::Replace(const std::wstring& path, DWORD& error, bool listedPlain,
                       HANDLE opened) {
  const std::wstring full = FullPathOf(path);
  // A file in use stays where it is: a running program's own file or library
  // may be renamed, but the run would then replace what runs. So the file is
  // opened as the install must be able to write it, and renamed through that
  // same handle.
  THandle file(opened != INVALID_HANDLE_VALUE
                   ? opened
                   : CreateFileW(AnsiRecordable(full) ? full.c_str() : LongPathForm(full).c_str(),
                                 GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) {
    error = GetLastError();
    return false;
  }
  // A link or a folder at the name is never moved: the write refuses it and says
  // why. (A link put there since the listing is moved as itself, never followed.)
  if (!listedPlain && (TagOf(file.get()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  // The backup folder's name is checked at the first move into it: it is held
  // without delete sharing, and the rename goes into it by its handle.
  if (!MoveAside(file.get(), RecordText(full), error, false)) return false;
  // Kept open (nobody else may change or delete it meanwhile), so that the end
  // deletes just what was moved without finding and judging it again.
  if (replaced_.size() < kMostHeldReplaced) replaced_.emplace_back(file.release(), records_.size() - 1);
  return true;
}

namespace {

// The most entries the end of a removal holds open at once; past that, the
// rest goes as a left run's does, by name, when the backups are deleted.
constexpr size_t kMostDoomed = 1 << 18;

}  // namespace

// What the end of a removal deletes, held: every file and link below the
// folders moved whole, opened in their backups as their deletion opens them
// (so that one another program holds is found while all can still go back),
// and each folder, held as itself, with the folder it is in.
struct TJournal::TDoomed {
  struct TFolder {
    HANDLE Self;
    HANDLE Parent;
    std::wstring Name;
  };
  std::vector<HANDLE> Files;
  std::vector<TFolder> Folders;  // deepest first
  std::vector<HANDLE> Roots;     // the folders moved whole, held as themselves
  TDoomed() = default;
  TDoomed(const TDoomed&) = delete;
  TDoomed& operator=(const TDoomed&) = delete;
  ~TDoomed() {
    for (HANDLE f : Files) CloseHandle(f);
    for (const TFolder& f : Folders) CloseHandle(f.Self);
    for (HANDLE h : Roots) CloseHandle(h);
  }
  size_t Count() const { return Files.size() + Folders.size(); }

  // Holds every entry below folder (path its backup's path, final its final
  // path, shown the path it had in the product).
  bool Hold(HANDLE folder, const std::wstring& path, const std::wstring& final,
            const std::wstring& shown, TLeftBehind& failed, int depth) {
    const auto fail = [&](const std::wstring& at, DWORD error) {
      failed = {Shown(at), error};
      return false;
    };
    if (depth > kMaxDepth) return fail(shown, ERROR_FILENAME_EXCED_RANGE);
    bool readable = false;
    const TListed entries = ListedEntries(path, &readable);
    if (!readable) return fail(shown, ERROR_CANT_RESOLVE_FILENAME);
    for (const auto& [name, listed] : entries) {
      if (Count() >= kMostDoomed) return true;
      const std::wstring at = shown + L"\\" + name;
      DWORD error = 0;
      if ((listed & FILE_ATTRIBUTE_DIRECTORY) && !(listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
        THandle sub(OpenInFolder(folder, name, kHeldAccess, kHeldShare, TEntryKind::Folder, error));
        if (!sub.ok()) return fail(at, error);
        const std::wstring subFinal = final + L"\\" + name;
        // Not a link, and where it was listed.
        if ((TagOf(sub.get()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !SamePathText(FinalOf(sub.get()), subFinal))
          return fail(at, ERROR_CANT_RESOLVE_FILENAME);
        if (!Hold(sub.get(), path + L"\\" + name, subFinal, at, failed, depth + 1)) return false;
        // Deepest first: the folder after what is in it.
        Folders.push_back({sub.release(), folder, name});
        continue;
      }
      if (listed & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link goes as itself; what it leads to is never looked at.
        const HANDLE h = OpenInFolder(folder, name,
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      TEntryKind::Any, error);
        if (h == INVALID_HANDLE_VALUE) return fail(at, error);
        Files.push_back(h);
        // Where the system opens what a link leads to in its place, it stays,
        // and so does everything: a link moved one by one is refused so too.
        if (!SamePathText(FinalOf(h), final + L"\\" + name))
          return fail(at, ERROR_CANT_RESOLVE_FILENAME);
        continue;
      }
      // For writing too, as a file moved one by one is opened: one that
      // another program holds or runs from refuses.
      HANDLE h = OpenInFolder(folder, name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, TEntryKind::File, error);
      if (h == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED &&
          (listed & FILE_ATTRIBUTE_READONLY))
        h = OpenInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ, TEntryKind::File, error);
      if (h == INVALID_HANDLE_VALUE) return fail(at, error);
      Files.push_back(h);
    }
    return true;
  }

  // Deletes what is held, files first, then each folder when it is still
  // the one held; the number of files deleted.
  int Delete() {
    int removed = 0;
    for (HANDLE f : Files) {
      if (DeleteThroughHandle(f)) ++removed;
      CloseHandle(f);
    }
    Files.clear();
    for (const TFolder& f : Folders) {
      const std::string identity = FileIdentityOf(f.Self);
      CloseHandle(f.Self);
      DWORD error = 0;
      THandle folder(OpenInFolder(f.Parent, f.Name,
                                  DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  TEntryKind::Folder, error));
      if (folder.ok() && !identity.empty() && FileIdentityOf(folder.get()) == identity)
        DeleteThroughHandle(folder.get());
    }
    Folders.clear();
    return removed;
  }
};

namespace {

// Deletes everything below the held folder (final its final path), each
// entry opened in its folder's handle, never through a link; a folder only
// when it is where it was listed. The number of files deleted.
int DeleteHeldTree(HANDLE folder, const std::wstring& path, const std::wstring& final, int depth) {
  if (depth > kMaxDepth) return 0;
  int removed = 0;
  for (const auto& [name, listed] : ListedEntries(path)) {
    DWORD error = 0;
    THandle item(OpenInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              TEntryKind::Any, error));
    if (!item.ok()) continue;
    const DWORD tag = TagOf(item.get());
    // A link stays: nobody but the administrators could have put one here.
    if (tag == INVALID_FILE_ATTRIBUTES || (tag & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (tag & FILE_ATTRIBUTE_DIRECTORY) {
      // Listed while held without the right to delete, which listings refuse to share.
      const std::string identity = FileIdentityOf(item.get());
      item.Close();
      THandle sub(OpenInFolder(folder, name, kHeldAccess, kHeldShare, TEntryKind::Folder, error));
      const std::wstring subFinal = final + L"\\" + name;
      if (!sub.ok() || identity.empty() || FileIdentityOf(sub.get()) != identity ||
          !SamePathText(FinalOf(sub.get()), subFinal))
        continue;
      removed += DeleteHeldTree(sub.get(), path + L"\\" + name, subFinal, depth + 1);
      sub.Close();
      item.Reset(OpenInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              TEntryKind::Folder, error));
      if (!item.ok() || FileIdentityOf(item.get()) != identity) continue;
    } else {
      ++removed;
    }
    DeleteThroughHandle(item.get());
  }
  return removed;
}

}  // namespace

bool TJournal::MoveWholeAside(HANDLE parent, const std::wstring& name, THandle& sub,
                              const std::wstring& path,
                              const std::function<void(const std::string&)>& beforeEach) {
  DWORD error = 0;
  TBackups* backups = BackupFolderFor(RecordText(path), error);
  if (!backups || !StillNamed(backups->Folder.get(), backups->Path)) return false;
  TJournalRecord r;
  r.Kind = 'T';
  r.Path = RecordText(path);
  r.Identity = FileIdentityOf(sub.get());
  if (r.Identity.empty()) return false;
  // The held handle shares no deletion: the rename's own handle, opened in its
  // place, must be the same folder.
  sub.Close();
  THandle moving(OpenInFolder(parent, name, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, TEntryKind::Folder, error));
  if (!moving.ok() || FileIdentityOf(moving.get()) != r.Identity ||
      (TagOf(moving.get()) & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  if (beforeEach) beforeEach(Shown(path) + "\\");
  const std::string backupName = std::to_string(++backupCount_);
  r.Backup = AddSlash(backups->Path) + backupName;
  r.Done = false;
  Append(r);
  backups->Checked = true;
  // Windows refuses while anything below is open; Wine renames it whatever is
  // held below, which AllAside finds before the end.
  if (!RenameInto(moving.get(), backups->Folder.get(), backupName, error)) return false;
  records_.back().Done = true;
  return true;
}

bool TJournal::MoveTreeAside(const std::string& folder, const std::string& keep, bool& kept,
                             TLeftBehind& failed,
                             const std::function<void(const std::string&)>& beforeEach) {
  const std::string path = DelSlash(folder);
  DWORD error = 0;
  THandle held(OpenFolderAsNamed(path, kHeldAccess, error));
  if (!held.ok()) {
    failed = {path, error};
    return false;
  }
  if (!MoveFolderAside(held.get(), WideFromAnsi(path), WideFromAnsi(keep), kept, failed,
                       beforeEach, 0, true))
    return false;
  RemoveAtEnd(path);
  return true;
}

bool TJournal::MoveFolderAside(HANDLE folder, const std::wstring& path, const std::wstring& keep,
                               bool& kept, TLeftBehind& failed,
                               const std::function<void(const std::string&)>& beforeEach,
                               int depth, bool whole) {
  const auto fail = [&](const std::wstring& at, DWORD error) {
    failed = {Shown(at), error};
    return false;
  };
  if (depth > kMaxDepth) return fail(path, ERROR_FILENAME_EXCED_RANGE);
  const std::wstring final = FinalOf(folder);
  if (final.empty()) return fail(path, ERROR_CANT_RESOLVE_FILENAME);
  bool first = true;
  // The names as listed; each is opened in the held folder, never by its path.
  for (const auto& [name, listed] : ListedEntries(path)) {
    const std::wstring at = path + L"\\" + name;
    DWORD error = 0;
    if ((listed & FILE_ATTRIBUTE_DIRECTORY) && !(listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
      THandle sub(OpenInFolder(folder, name, kHeldAccess, kHeldShare, TEntryKind::Folder, error));
      if (!sub.ok()) return fail(at, error);
      const DWORD tag = TagOf(sub.get());
      if (tag == INVALID_FILE_ATTRIBUTES || (tag & FILE_ATTRIBUTE_REPARSE_POINT))
        return fail(at, ERROR_CANT_RESOLVE_FILENAME);
      // The run's own backups, made in the install folder when it is on another volume.
      if (backups_[1].Folder.ok() &&
          FileIdentityOf(sub.get()) == FileIdentityOf(backups_[1].Folder.get()))
        continue;
      // The folder that holds the kept file cannot go whole.
      const std::wstring subFinal = final + L"\\" + name;
      const bool holdsKept = !keep.empty() && keep.size() > subFinal.size() &&
                             keep[subFinal.size()] == L'\\' &&
                             SamePathText(keep.substr(0, subFinal.size()), subFinal);
      if (whole && !holdsKept && SamePathText(FinalOf(sub.get()), subFinal)) {
        const std::string identity = FileIdentityOf(sub.get());
        if (MoveWholeAside(folder, name, sub, at, beforeEach)) continue;
        // Held again, as the same folder, to go one by one.
        if (!sub.ok())
          sub.Reset(OpenInFolder(folder, name, kHeldAccess, kHeldShare, TEntryKind::Folder, error));
        if (!sub.ok()) return fail(at, error);
        if (identity.empty() || FileIdentityOf(sub.get()) != identity ||
            (TagOf(sub.get()) & FILE_ATTRIBUTE_REPARSE_POINT))
          return fail(at, ERROR_CANT_RESOLVE_FILENAME);
      }
      // One by one, so that what cannot move is named.
      if (!MoveFolderAside(sub.get(), at, keep, kept, failed, beforeEach, depth + 1, false))
        return false;
      RemoveAtEnd(RecordText(at));
      continue;
    }
    if (!keep.empty() && SamePathText(keep, final + L"\\" + name)) {
      kept = true;
      continue;
    }
    // Asked for writing too, so that a file a running program holds or runs
    // from refuses, as it would refuse deletion; a read-only file is asked without.
    THandle item(OpenInFolder(folder, name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, TEntryKind::Any, error));
    if (!item.ok() && error == ERROR_ACCESS_DENIED && (listed & FILE_ATTRIBUTE_READONLY))
      item.Reset(OpenInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                              TEntryKind::Any, error));
    if (!item.ok()) return fail(at, error);
    const DWORD tag = TagOf(item.get());
    // A folder where a file was listed; or not the entry itself (a link
    // followed): its final path is elsewhere.
    if (tag == INVALID_FILE_ATTRIBUTES ||
        ((tag & FILE_ATTRIBUTE_DIRECTORY) && !(tag & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !SamePathText(FinalOf(item.get()), final + L"\\" + name))
      return fail(at, ERROR_CANT_RESOLVE_FILENAME);
    if (beforeEach) beforeEach(Shown(at));
    // The backup folder's name is looked at again once a listed folder: the
    // folders the walk holds meanwhile keep the way to it.
    if (!MoveAside(item.get(), RecordText(at), error, first)) return fail(at, error);
    first = false;
  }
  return true;
}

void TJournal::RemoveAtEnd(const std::string& folder) {
  TJournalRecord r;
  r.Kind = 'F';
  r.Path = DelSlash(folder);
  Append(std::move(r));
}

bool TJournal::HoldForDeleting(TLeftBehind& failed) {
  doomed_ = std::make_unique<TDoomed>();
  for (const TJournalRecord& r : records_) {
    if (r.Kind != 'T' || !r.Done) continue;
    const size_t at = r.Backup.find_last_of('\\');
    const TBackups* backups = nullptr;
    for (const TBackups& b : backups_)
      if (b.Folder.ok() && at != std::string::npos && SamePathText(b.Path, r.Backup.substr(0, at)))
        backups = &b;
    DWORD error = ERROR_CANT_RESOLVE_FILENAME;
    THandle tree(backups ? OpenInFolder(backups->Folder.get(), r.Backup.substr(at + 1),
                                        kHeldAccess, kHeldShare, TEntryKind::Folder, error)
                         : INVALID_HANDLE_VALUE);
    const std::wstring final = tree.ok() ? FinalOf(tree.get()) : L"";
    if (final.empty() || FileIdentityOf(tree.get()) != r.Identity) {
      failed = {Shown(RecordPath(r.Path)), error};
      return false;
    }
    const HANDLE root = tree.get();
    doomed_->Roots.push_back(tree.release());
    if (!doomed_->Hold(root, RecordPath(r.Backup), final, RecordPath(r.Path), failed, 0))
      return false;
  }
  return true;
}

bool TJournal::AllAside(TLeftBehind& failed) {
  if (!HoldForDeleting(failed)) {
    doomed_.reset();
    return false;
  }
  TJournalRecord r;
  r.Kind = 'C';
  Append(std::move(r));
  return true;
}

void TJournal::BeforeEntry(const std::string& keyName) {
  TJournalRecord r;
  r.Kind = 'E';
  r.Path = keyName;
  HKEY key;
  r.Existed = OpenEntry(keyName, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
  for (DWORD i = 0; r.Existed; ++i) {
    char name[16384];
    DWORD nameSize = sizeof name, type = 0, dataSize = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) !=
        ERROR_SUCCESS)
      break;
    TJournalRecord::Value v;
    v.Name.assign(name, nameSize);
    v.Type = type;
    v.Data.resize(dataSize);
    nameSize = sizeof name;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                      reinterpret_cast<BYTE*>(v.Data.data()), &dataSize) != ERROR_SUCCESS)
      break;
    v.Data.resize(dataSize);
    r.Values.push_back(std::move(v));
  }
  if (r.Existed) RegCloseKey(key);
  Append(r);
}

void TJournal::End() {
  ended_ = true;
  Unmap();
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(used_);
  if (SetFilePointerEx(file_, end, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

namespace {

// The held backup folders, emptied of what is named in them, removed by
// their handles.
void RemoveBackupFolders(THeldFolders& held) {
  for (auto& [path, h] : held.List) {
    DeleteThroughHandle(h);
    CloseHandle(h);
  }
  held.List.clear();
}

// Completes a run whose changes are all made: the files it moved into its
// backups go, each through the folder's handle and only when it is still the
// file moved, then the backup folders, then the folders a removal emptied,
// when nothing is left in them.
TRollbackCount Complete(const std::vector<TJournalRecord>& records, const TJournalPlaces& places,
                        const std::string& journal, THeldFolders& held) {
  TRollbackCount count;
  for (const TJournalRecord& r : records) {
    if ((r.Kind != 'R' && r.Kind != 'T') || !r.Done) continue;
    const size_t at = r.Backup.find_last_of('\\');
    const HANDLE folder =
        at == std::string::npos ? INVALID_HANDLE_VALUE : held.Find(r.Backup.substr(0, at));
    if (folder == INVALID_HANDLE_VALUE) continue;
    DWORD error = 0;
    if (r.Kind == 'T') {
      // A folder moved whole: only when it is still the one moved, its tree
      // through its handles, then itself.
      const std::string name = r.Backup.substr(at + 1);
      THandle tree(OpenInFolder(folder, name, kHeldAccess, kHeldShare, TEntryKind::Folder, error));
      const std::wstring final = tree.ok() ? FinalOf(tree.get()) : L"";
      if (final.empty() || FileIdentityOf(tree.get()) != r.Identity ||
          (TagOf(tree.get()) & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      count.Removed += DeleteHeldTree(tree.get(), RecordPath(r.Backup), final, 0);
      tree.Close();
      THandle emptied(OpenInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   TEntryKind::Folder, error));
      if (emptied.ok() && FileIdentityOf(emptied.get()) == r.Identity)
        DeleteThroughHandle(emptied.get());
      continue;
    }
    THandle backup(OpenInFolder(folder, r.Backup.substr(at + 1),
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                TEntryKind::Any, error));
    if (backup.ok() && FileIdentityOf(backup.get()) == r.Identity &&
        DeleteThroughHandle(backup.get()))
      ++count.Removed;
  }
  RemoveBackupFolders(held);
  for (const TJournalRecord& r : records) {
    if (r.Kind != 'F') continue;
    if (!Confined(r, places, journal)) {
      ++count.Left;
      continue;
    }
    // As a folder the run made is taken back: through its parent's handle,
    // only when empty, never a link.
    TJournalRecord folder = r;
    folder.Kind = 'D';
    const TStep step = TakeBackFile(folder, held);
    if (step == TStep::Done) ++count.Folders;
    if (step == TStep::Left) ++count.Left;
  }
  return count;
}

}  // namespace

TRollbackCount TJournal::Rollback() {
  if (ended_) return {};
  End();
  // Windows moves no folder back while anything below it is open, nor a file
  // while it is open without delete sharing.
  doomed_.reset();
  CloseReplaced();
  THeldFolders held;
  held.TakeOver(backups_);
  // The run's own records: what it wrote moments ago, held in memory.
  const TRollbackCount count = TakeBack(records_, places_, folder_, held);
  if (count.Left == 0) {
    RemoveBackupFolders(held);
    held_.Close();
    DeleteJournalFolder(folder_);
  }
  return count;
}

void TJournal::Commit() {
  if (ended_) return;
  End();
  if (doomed_) doomed_->Delete();
  doomed_.reset();
  // Deleted through the handles they were moved by; what fails goes by name below.
  for (const auto& [h, record] : replaced_)
    if (DeleteThroughHandle(h)) records_[record].Done = false;
  CloseReplaced();
  THeldFolders held;
  held.TakeOver(backups_);
  Complete(records_, places_, folder_, held);
  held_.Close();
  DeleteJournalFolder(folder_);
}

TLeftJournal RollBackLeftJournal(const TJournalPlaces& places) {
  TLeftJournal out;
  const std::string folder = JournalFolderFor(places.InstallFolder);
  if (ListedAttributes(folder) == INVALID_FILE_ATTRIBUTES) return out;
  out.Found = true;
  DWORD error = 0;
  THandle held(OpenFolderAsNamed(folder, kHeldAccess, error));
  if (!held.ok() || !JournalFolderTrusted(folder)) {
    out.Refusal = "the install journal \"" + folder +
                  "\" is not the administrators' alone; it is left as it is";
    return out;
  }
  // Its run still writes it: nothing of it is touched.
  THandle file(OpenInFolder(held.get(), kJournalName, GENERIC_READ, FILE_SHARE_READ,
                            TEntryKind::File, error));
  if (!file.ok() && error == ERROR_SHARING_VIOLATION) {
    out.Live = true;
    out.Refusal = "the install journal \"" + folder +
                  "\" is held by a run that has not ended; it is left as it is";
    return out;
  }
  std::string text;
  LARGE_INTEGER size{};
  // A journal is a few lines a file: one of more than 64 MiB is no journal.
  if (file.ok() && GetFileSizeEx(file.get(), &size) && size.QuadPart < (64 << 20)) {
    text.resize(static_cast<size_t>(size.QuadPart));
    if (!text.empty() && !ReadFileAt(file.get(), 0, text.data(), static_cast<uint32_t>(text.size())))
      text.clear();
  }
  file.Close();
  std::string journalFolder;
  TJournalPlaces within = places;
  std::vector<TJournalRecord> records;
  if (!ParseJournal(text, journalFolder, within.Root, out.Removal, records) ||
      !SameFolder(journalFolder, places.InstallFolder)) {
    out.Refusal = "the install journal \"" + folder + "\" cannot be read; it is left as it is";
    return out;
  }
  // The backup folders it names, each only when it is a folder of the
  // journal's or one directly in the install folder, and the administrators' alone.
  THeldFolders backups;
  for (const TJournalRecord& r : records) {
    if (r.Kind != 'B' || !IsPlainPathForm(r.Path) || backups.List.size() >= 2) continue;
    const size_t cut = r.Path.find_last_of('\\');
    if (!Inside(r.Path, folder) && !SameFolder(r.Path.substr(0, cut + 1), places.InstallFolder))
      continue;
    const HANDLE h = OpenFolderAsNamed(r.Path, kHeldAccess | DELETE, error);
    if (h == INVALID_HANDLE_VALUE) continue;
    if (JournalFolderTrusted(r.Path))
      backups.List.emplace_back(r.Path, h);
    else
      CloseHandle(h);
  }
  // A removal that had everything aside is completed: what it deleted is in
  // its backups, and the entry is gone already. Anything earlier is taken back.
  out.Completed = out.Removal && std::any_of(records.begin(), records.end(),
                                             [](const TJournalRecord& r) { return r.Kind == 'C'; });
  out.Count = out.Completed ? Complete(records, within, folder, backups)
                            : TakeBack(records, within, folder, backups);
  if (out.Count.Left == 0) {
    RemoveBackupFolders(backups);
    held.Close();
    DeleteJournalFolder(folder);
  }
  return out;
}

TLeftJournal SettleLeftJournal(const TJournalPlaces& places) {
  TLeftJournal left = RollBackLeftJournal(places);
  if (!left.Live && (!left.Refusal.empty() || left.Count.Left > 0))
    left.Kept = KeepLeftJournal(places.InstallFolder, left.KeptOlder);
  return left;
}

std::string KeepLeftJournal(const std::string& installFolder, bool& older) {
  const std::string folder = JournalFolderFor(installFolder), kept = folder + kKeptSuffix;
  older = ListedAttributes(kept) != INVALID_FILE_ATTRIBUTES;
  if (older) {
    DeleteJournalFolder(folder);
    return ListedAttributes(folder) == INVALID_FILE_ATTRIBUTES ? kept : "";
  }
  return MoveFileExA(folder.c_str(), kept.c_str(), 0) ? kept : "";
}
