#include "Journal.h"

#include <aclapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "Deletion.h"
#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "UninstallEntry.h"

// One change the run is about to make.
struct TJournalRecord {
  char Kind = 0;       // 'D' folder made, 'N' file new, 'R' file replaced, 'E' entry written
  std::string Path;    // the folder or file; for 'E' the entry's key name
  std::string Backup;  // 'R': where the old file went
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
const char kBackupName[] = "backup";
const char kHeader[] = "Quorvel install journal 1";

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
  if (r.Kind == 'R') text += "\t" + r.Backup;
  if (r.Kind == 'E') text += std::string("\t") + (r.Existed ? "1" : "0");
  text += "\r\n";
  for (const TJournalRecord::Value& v : r.Values)
    text += "V\t" + Hex(v.Name) + "\t" + std::to_string(v.Type) + "\t" + Hex(v.Data) + "\r\n";
  return text;
}

// Records from a journal's text; false when a line is no record.
bool ParseJournal(const std::string& text, std::string& installFolder, std::string& root,
                  std::vector<TJournalRecord>& records) {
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
      if (f.size() != 3 || f[0] != kHeader) return false;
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
    if (r.Kind == 'R' && f.size() == 3)
      r.Backup = f[2];
    else if (r.Kind == 'E' && f.size() == 3)
      r.Existed = f[2] == "1";
    else if (!((r.Kind == 'D' || r.Kind == 'N') && f.size() == 2))
      return false;
    records.push_back(std::move(r));
  }
  return header;
}

// True when path lies strictly inside folder (both full, compared as the
// system compares names).
bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string p = ComparableFolderForm(path), f = ComparableFolderForm(folder);
  if (p.empty() || f.empty() || p.size() <= f.size()) return false;
  return p.compare(0, f.size(), f) == 0 && (p[f.size()] == '\\' || f.back() == '\\');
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
  const auto allowed = [&](const std::string& path, bool file) {
    if (!IsPlainPathForm(path) || path.find("..") != std::string::npos) return false;
    if (SameFolder(path, places.InstallFolder) && !file) return true;
    if (Inside(path, places.InstallFolder) || Inside(path, places.Programs)) return true;
    if (RootCounts(places) && Inside(path, places.Root)) return true;
    const size_t cut = path.find_last_of('\\');
    return file && cut != std::string::npos &&
           SameFolder(path.substr(0, cut + 1), places.Desktop);
  };
  switch (r.Kind) {
    case 'D':
      // The folders above the install folder that the run made (its Root) too:
      // they go only when empty.
      return allowed(r.Path, false) ||
             (IsPlainPathForm(r.Path) && DelSlash(r.Path).size() > 3 &&
              Inside(places.InstallFolder, r.Path));
    case 'N':
      return allowed(r.Path, true);
    case 'R':
      return allowed(r.Path, true) &&
             (Inside(r.Backup, journal) || Inside(r.Backup, places.InstallFolder));
    case 'E':
      return UninstallKeyName(r.Path) == r.Path;
    default:
      return false;
  }
}

// Deletes the file at path only when it is a file there, reached through no
// link, that opens as itself.
bool DeleteFileHere(const std::string& path) {
  if (!FirstLinkInPath(path).empty()) return false;
  THandle h(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.ok()) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  return DeleteThroughHandle(h.get());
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
                        const std::string& journal) {
  TRollbackCount count;
  // A file recorded as new and then as replaced was there before: once its
  // backup is back, the record of it as new is passed over.
  std::set<std::string> restored;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const TJournalRecord& r = *it;
    if (r.Kind == 'N' && restored.count(r.Path)) continue;
    if (!Confined(r, places, journal)) {
      ++count.Left;
      continue;
    }
    switch (r.Kind) {
      case 'N': {
        // Never made, or a folder stands there: the run made no file of that name.
        const DWORD a = ListedAttributes(r.Path);
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) break;
        if (DeleteFileHere(r.Path))
          ++count.Removed;
        else
          ++count.Left;
        break;
      }
      case 'R': {
        restored.insert(r.Path);
        if (ListedAttributes(r.Backup) == INVALID_FILE_ATTRIBUTES) break;  // never moved
        const bool cleared =
            ListedAttributes(r.Path) == INVALID_FILE_ATTRIBUTES || DeleteFileHere(r.Path);
        if (cleared && FirstLinkInPath(r.Path).empty() &&
            MoveFileExA(r.Backup.c_str(), r.Path.c_str(), 0))
          ++count.Restored;
        else
          ++count.Left;
        break;
      }
      case 'D': {
        const DWORD a = ListedAttributes(r.Path);
        if (a == INVALID_FILE_ATTRIBUTES) break;  // never made
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
          ++count.Left;
          break;
        }
        // Only when empty: whatever someone else put in it stays.
        if (RemoveDirectoryA(r.Path.c_str())) ++count.Folders;
        break;
      }
      case 'E':
        if (RestoreEntry(r))
          ++count.Entries;
        else
          ++count.Left;
        break;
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

std::string TRollbackCount::Text() const {
  char text[160];
  std::snprintf(text, sizeof text,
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

std::string JournalFolderFor(const std::string& installFolder) {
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
  std::snprintf(name, sizeof name, "Install %016llx", static_cast<unsigned long long>(hash));
  return AddSlash(JournalRoot()) + name;
}

TJournal::TJournal(const TJournalPlaces& places) : places_(places) {
  const std::string root = JournalRoot();
  folder_ = JournalFolderFor(places.InstallFolder);
  // The root and the journal's folder are the administrators' alone from their
  // first moment; one left by an earlier run that completed is gone by now.
  if (ListedAttributes(root) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = DelSlash(root).find_last_of('\\');
    if (cut != std::string::npos) MakeDirs(root.substr(0, cut + 1));
    MakePrivateFolder(DelSlash(root));
  }
  // A journal that could not be taken back whole stays for the administrator
  // to look at, under another name; this run starts its own.
  if (ListedAttributes(folder_) != INVALID_FILE_ATTRIBUTES)
    MoveFileExA(folder_.c_str(), (folder_ + " left " + std::to_string(GetTickCount64())).c_str(), 0);
  if (!MakePrivateFolder(folder_))
    throw std::runtime_error("cannot make the install journal \"" + folder_ + "\": " +
                             SystemErrorText(GetLastError()));
  file_ = CreateFileA((AddSlash(folder_) + kJournalName).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    DeleteJournalFolder(folder_);
    throw std::runtime_error("cannot write the install journal \"" + folder_ + "\": " +
                             SystemErrorText(code));
  }
  const std::string header = std::string(kHeader) + "\t" +
                             DelSlash(FullPathOf(places.InstallFolder)) + "\t" +
                             DelSlash(FullPathOf(places.Root)) + "\r\n";
  DWORD done = 0;
  WriteFile(file_, header.data(), static_cast<DWORD>(header.size()), &done, nullptr);
}

TJournal::~TJournal() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void TJournal::Append(TJournalRecord record) {
  const std::string text = Lines(record);
  DWORD done = 0;
  // Appended before the change is made: a process ended at any instant leaves
  // every change it began recorded. (A power cut may lose what the system had
  // not yet written to the disk.)
  if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) ||
      done != text.size())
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
    if (!CreateDirectoryA(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

void TJournal::BeforeFolder(const std::string& folder) {
  TJournalRecord r;
  r.Kind = 'D';
  r.Path = DelSlash(FullPathOf(folder));
  Append(r);
}

std::string TJournal::BackupFolderFor(const std::string& path) {
  // A rename never crosses volumes: the backups of a file on another volume
  // than the journal go into a private folder in the install folder. The
  // volume is asked once a folder.
  const std::string parent = path.substr(0, path.find_last_of('\\') + 1);
  const auto known = sameVolume_.find(parent);
  bool same;
  if (known != sameVolume_.end()) {
    same = known->second;
  } else {
    char a[MAX_PATH] = {}, b[MAX_PATH] = {};
    same = GetVolumePathNameA(path.c_str(), a, MAX_PATH) &&
           GetVolumePathNameA(folder_.c_str(), b, MAX_PATH) && _stricmp(a, b) == 0;
    sameVolume_[parent] = same;
  }
  const std::string folder =
      same ? AddSlash(folder_) + kBackupName
           : AddSlash(places_.InstallFolder) + "~Quorvel rollback";
  if (std::find(backupFolders_.begin(), backupFolders_.end(), folder) == backupFolders_.end()) {
    if (ListedAttributes(folder) == INVALID_FILE_ATTRIBUTES && !MakePrivateFolder(folder))
      return "";
    backupFolders_.push_back(folder);
  }
  return folder;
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
  TJournalRecord r;
  r.Path = path.size() > 2 && path[1] == ':' && path[2] == '\\' ? path : DelSlash(FullPathOf(path));
  // A file in use stays where it is: a running program's own file or library
  // may be renamed, but the run would then replace what runs. So the file is
  // opened as the install must be able to write it, and renamed through that
  // same handle.
  THandle file(CreateFileA(r.Path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) {
    error = GetLastError();
    return false;
  }
  // A link or a folder at the name is never moved: the write refuses it and says
  // why. (A link put there since the listing is moved as itself, never followed.)
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!listedPlain &&
      (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
       (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  const std::string backups = BackupFolderFor(r.Path);
  if (backups.empty()) {
    error = GetLastError();
    return false;
  }
  r.Kind = 'R';
  r.Backup = AddSlash(backups) + std::to_string(++backups_);
  const std::wstring target = WideFromAnsi(r.Backup);
  Append(r);
  // FILE_RENAME_INFO ends in the new name's characters.
  std::vector<char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                  static_cast<DWORD>(info.size()))) {
    error = GetLastError();
    return false;
  }
  backupFiles_.push_back(r.Backup);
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

TRollbackCount TJournal::Rollback() {
  if (ended_) return {};
  ended_ = true;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  // The run's own records: what it wrote moments ago, held in memory.
  const TRollbackCount count = TakeBack(records_, places_, folder_);
  if (count.Left == 0) {
    for (const std::string& backups : backupFolders_) RemoveDirectoryA(backups.c_str());
    DeleteJournalFolder(folder_);
  }
  return count;
}

void TJournal::Commit() {
  if (ended_) return;
  ended_ = true;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  // The backups are the files this run put into its own private folders: they
  // go by name, the folders when that empties them, then the journal.
  for (const std::string& backup : backupFiles_)
    if (!DeleteFileA(backup.c_str()) && GetLastError() == ERROR_ACCESS_DENIED) {
      SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file
      DeleteFileA(backup.c_str());
    }
  for (const std::string& backups : backupFolders_) RemoveDirectoryA(backups.c_str());
  if (DeleteFileA((AddSlash(folder_) + kJournalName).c_str()) && RemoveDirectoryA(folder_.c_str()))
    return;
  // Something stayed (a backup held open): the whole folder goes as it can.
  DeleteJournalFolder(folder_);
}

TRollbackCount RollBackLeftJournal(const TJournalPlaces& places, bool& found,
                                   std::string& refusal) {
  found = false;
  refusal.clear();
  const std::string folder = JournalFolderFor(places.InstallFolder);
  const DWORD a = ListedAttributes(folder);
  if (a == INVALID_FILE_ATTRIBUTES) return {};
  found = true;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) || !(a & FILE_ATTRIBUTE_DIRECTORY) ||
      !JournalFolderTrusted(folder)) {
    refusal = "the install journal \"" + folder +
              "\" is not the administrators' alone; it is left as it is";
    return {};
  }
  THandle file(CreateFileA((AddSlash(folder) + kJournalName).c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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
  if (!ParseJournal(text, journalFolder, within.Root, records) ||
      !SameFolder(journalFolder, places.InstallFolder)) {
    refusal = "the install journal \"" + folder + "\" cannot be read; it is left as it is";
    return {};
  }
  const TRollbackCount count = TakeBack(records, within, folder);
  if (count.Left == 0) {
    const std::string inFolder = AddSlash(places.InstallFolder) + "~Quorvel rollback";
    if (ListedAttributes(inFolder) != INVALID_FILE_ATTRIBUTES) RemoveDirectoryA(inFolder.c_str());
    DeleteJournalFolder(folder);
  }
  return count;
}
