#include "Deletion.h"

#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "NtCall.h"

std::function<void(const std::string& folder)> DeleteTreeEnteringHook;

namespace {

bool UnderWine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// Opens path as itself: a link at its last part is opened as the link.
HANDLE OpenItself(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD AttributesOf(HANDLE h) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info))
    return INVALID_FILE_ATTRIBUTES;
  return info.FileAttributes;
}

bool SameText(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

bool SamePathText(const std::string& a, const std::string& b) { return SameText(a, b); }

bool SamePathText(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool DeleteThroughHandle(HANDLE h) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  // Asked first as it is: only a refusal is worth the question of the
  // read-only bit, which the system refuses to delete.
  if (SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) return true;
  const DWORD refused = GetLastError();
  FILE_BASIC_INFO info{};
  if (refused != ERROR_ACCESS_DENIED ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) ||
      !(info.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(refused);
    return false;
  }
  info.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
  // Zero times are kept as they are.
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
  info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
  return SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

namespace {

void NoteLeft(std::vector<TLeftBehind>* left, const std::string& path, DWORD error) {
  if (left) left->push_back({path, error});
}

// The code a walk notes for an entry that is no longer where it was found.
constexpr DWORD kMoved = ERROR_CANT_RESOLVE_FILENAME;

struct TWalk {
  bool recurse;
  DeleteTreeHook hook;
  int32_t hookValue;
  std::vector<TLeftBehind>* left;
};

// Removes the folder held as final; the platform's code for why not, or ERROR_SUCCESS.
DWORD RemoveFolderItself(const std::string& path, const std::string& final, THandle& held);

// A junction or folder symbolic link is removed as itself, never its target.
// Wine's removal of a link removes an empty target folder instead, so there
// the link is left in place (its folder then counts as not removed).
bool RemoveFolderLink(const std::string& path, THandle& held, const TWalk& walk) {
  if (walk.hook) return walk.hook(path, walk.hookValue);
  if (UnderWine()) {
    NoteLeft(walk.left, path, ERROR_NOT_SUPPORTED);
    return false;
  }
  held.Close();
  THandle link(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  const DWORD attributes = link.ok() ? AttributesOf(link.get()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    NoteLeft(walk.left, path, link.ok() ? kMoved : GetLastError());
    return false;
  }
  if (!DeleteThroughHandle(link.get())) {
    NoteLeft(walk.left, path, GetLastError());
    return false;
  }
  return true;
}

// Deletes one file found in a folder held open as folderFinal, through a
// handle that must name it there; a link is deleted as itself.
void DeleteFound(const std::string& path, const std::string& expected, const TWalk& walk) {
  THandle file(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  if (!file.ok()) return NoteLeft(walk.left, path, GetLastError());
  if (!SameText(FinalPathOf(file.get()), expected)) return NoteLeft(walk.left, path, kMoved);
  if (!DeleteThroughHandle(file.get())) NoteLeft(walk.left, path, GetLastError());
}

bool DeleteFolderAt(const std::string& path, const std::string& expected, bool contents,
                    const TWalk& walk);

// Deletes what mask lists in the folder base (ending in a backslash), held
// open as folderFinal.
bool DeleteListed(const std::string& base, const std::string& mask, const std::string& folderFinal,
                  const TWalk& walk) {
  bool result = true;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(mask.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return result;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string full = base + name;
    const std::string expected = AddSlash(folderFinal) + name;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFound(full, expected, walk);
      continue;
    }
    if (!walk.recurse) continue;
    if (DeleteTreeEnteringHook) DeleteTreeEnteringHook(full);
    if (!DeleteFolderAt(full, expected, true, walk)) result = false;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return result;
}

// Opens a folder as itself, held so that nobody can rename or delete it
// while its contents go. The handle asks no right to delete: listing the
// folder opens it again, and some systems' listings do not share deletion.
HANDLE OpenFolderHeld(const std::string& path) {
  return OpenItself(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// Deletes a folder's contents and the folder itself. expected is the final
// path the folder must have; empty at the top of a walk, which names itself.
bool DeleteFolderAt(const std::string& path, const std::string& expected, bool contents,
                    const TWalk& walk) {
  THandle folder(OpenFolderHeld(path));
  if (!folder.ok()) {
    NoteLeft(walk.left, path, GetLastError());
    return false;
  }
  DWORD attributes = AttributesOf(folder.get());
  // Wine opens a link's target even when asked for the link itself; the
  // query of the name shows it as a link.
  if (expected.empty()) {
    const DWORD named = ListedAttributes(path);
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))
      attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  const std::string final = FinalPathOf(folder.get());
  // Named otherwise than where the walk found it: something was swapped in.
  if (final.empty() || (!expected.empty() && !SameText(final, expected))) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      NoteLeft(walk.left, path, kMoved);
      return false;
    }
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return RemoveFolderLink(path, folder, walk);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    NoteLeft(walk.left, path, kMoved);
    return false;
  }

  const size_t leftBefore = walk.left ? walk.left->size() : 0;
  bool result = true;
  if (contents && !DeleteListed(AddSlash(path), AddSlash(path) + "*", final, walk)) result = false;
  if (walk.hook) return walk.hook(path, walk.hookValue) && result;
  const DWORD error = RemoveFolderItself(path, final, folder);
  if (error == ERROR_SUCCESS) return result;
  // A folder that holds what stayed is told by that.
  if (!walk.left || walk.left->size() == leftBefore) NoteLeft(walk.left, path, error);
  return false;
}

DWORD RemoveFolderItself(const std::string& path, const std::string& final, THandle& held) {
  // Opened anew with the right to delete it, once the held handle lets go;
  // what is there then must still be the folder the walk emptied.
  held.Close();
  THandle folder(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  if (!folder.ok()) return GetLastError();
  const DWORD attributes = AttributesOf(folder.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !SameText(FinalPathOf(folder.get()), final))
    return kMoved;
  DWORD error = DeleteThroughHandle(folder.get()) ? ERROR_SUCCESS : GetLastError();
  folder.Close();
  // Some systems refuse a folder that is not empty only when the handle closes.
  if (error == ERROR_SUCCESS && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    error = ERROR_DIR_NOT_EMPTY;
  return error;
}

// Folders that belong to the system or to the user, never to one product.
std::vector<std::string> SystemFolders() {
  static const int kShellFolders[] = {
      CSIDL_PROGRAMS,           CSIDL_PERSONAL,          CSIDL_FAVORITES,
      CSIDL_STARTUP,            CSIDL_RECENT,            CSIDL_SENDTO,
      CSIDL_STARTMENU,          CSIDL_MYMUSIC,           CSIDL_MYVIDEO,
      CSIDL_DESKTOPDIRECTORY,   CSIDL_NETHOOD,           CSIDL_FONTS,
      CSIDL_TEMPLATES,          CSIDL_COMMON_STARTMENU,  CSIDL_COMMON_PROGRAMS,
      CSIDL_COMMON_STARTUP,     CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_APPDATA,
      CSIDL_PRINTHOOD,          CSIDL_LOCAL_APPDATA,     CSIDL_COMMON_FAVORITES,
      CSIDL_INTERNET_CACHE,     CSIDL_COOKIES,           CSIDL_HISTORY,
      CSIDL_COMMON_APPDATA,     CSIDL_WINDOWS,           CSIDL_SYSTEM,
      CSIDL_PROGRAM_FILES,      CSIDL_MYPICTURES,        CSIDL_PROFILE,
      CSIDL_SYSTEMX86,          CSIDL_PROGRAM_FILESX86,  CSIDL_PROGRAM_FILES_COMMON,
      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_TEMPLATES, CSIDL_COMMON_DOCUMENTS,
      CSIDL_COMMON_ADMINTOOLS,  CSIDL_ADMINTOOLS,        CSIDL_COMMON_MUSIC,
      CSIDL_COMMON_PICTURES,    CSIDL_COMMON_VIDEO,      CSIDL_RESOURCES,
      CSIDL_CDBURN_AREA};
  std::vector<std::string> folders;
  char buffer[MAX_PATH];
  for (int csidl : kShellFolders)
    if (SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
      folders.push_back(buffer);
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  if (n && n < sizeof buffer) folders.emplace_back(buffer, n);
  n = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  if (n && n < sizeof buffer) folders.emplace_back(buffer, n);
  n = GetSystemDirectoryA(buffer, sizeof buffer);
  if (n && n < sizeof buffer) folders.emplace_back(buffer, n);
  n = GetSystemWow64DirectoryA(buffer, sizeof buffer);
  if (n && n < sizeof buffer) folders.emplace_back(buffer, n);
  DWORD t = GetTempPathA(sizeof buffer, buffer);
  if (t && t < sizeof buffer) folders.emplace_back(buffer, t);
  for (std::string& folder :
       CurrentVersionFolders({"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir",
                              "CommonFilesDir", "CommonFilesDir (x86)", "CommonW6432Dir"},
                             true))
    folders.push_back(std::move(folder));
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
                               "CommonProgramFiles", "CommonProgramFiles(x86)",
                               "CommonProgramW6432", "SystemRoot", "windir"}) {
    const DWORD got = GetEnvironmentVariableA(variable, buffer, sizeof buffer);
    if (got && got < sizeof buffer) folders.emplace_back(buffer, got);
  }
  // The 64-bit System32 as a 32-bit program names it.
  n = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  if (n && n < sizeof buffer) folders.push_back(AddSlash(std::string(buffer, n)) + "Sysnative");
  return folders;
}

}  // namespace

bool DeleteTree(const std::string& path, bool isFolder, bool contents, bool recurse,
                DeleteTreeHook hook, int32_t hookValue, std::vector<TLeftBehind>* left) {
  const TWalk walk{recurse, hook, hookValue, left};
  if (isFolder) return DeleteFolderAt(path, "", contents, walk);
  if (!contents) return true;
  // A mask: the folder it lists in is held and named like any other.
  const size_t cut = path.find_last_of("\\:");
  const std::string base = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  THandle folder(OpenFolderHeld(base.empty() ? "." : base));
  if (!folder.ok()) return true;
  return DeleteListed(base, path, FinalPathOf(folder.get()), walk);
}

DWORD NameCountOf(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) ? info.NumberOfLinks
                                                                               : 0;
}


bool SameFile(const std::string& a, const std::string& b) {
  // The system's own name of each: drive letters of the same volume, short
  // names and relative parts all come to one. (The by-handle query of volume
  // serial and file index is not used: 32-bit Wine under qemu-i386 stalls in
  // it now and then.)
  const auto finalOf = [](const std::string& path) {
    THandle h(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.ok() ? FinalPathOf(h.get()) : std::string();
  };
  const std::string first = finalOf(a);
  return !first.empty() && SameText(first, finalOf(b));
}

bool IsPlainPathForm(const std::string& path) {
  std::string text = path;
  for (char& c : text)
    if (c == '/') c = '\\';
  if (text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
      text[1] == ':' && text[2] == '\\')
    return true;
  // "\\server\share\...": not "\\?\" nor "\\.\", with a server and a share.
  if (text.size() < 5 || text.compare(0, 2, "\\\\") != 0 || text[2] == '?' || text[2] == '.')
    return false;
  const size_t server = text.find('\\', 2);
  return server != std::string::npos && server > 2 && server + 1 < text.size() &&
         text[server + 1] != '\\';
}

namespace {

// The system's folders in their comparable forms, and the folder that holds
// the users' profiles.
struct TSystemFolderForms {
  std::string Profiles;
  std::vector<std::string> Folders;
};

TSystemFolderForms LookUpSystemFolders() {
  TSystemFolderForms forms;
  char profile[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) {
    std::string own = ComparableFolderForm(profile);
    size_t cut = own.find_last_of('\\');
    if (cut != std::string::npos) forms.Profiles = own.substr(0, cut);
  }
  // Many name the same folder in the same words (the Windows folder five
  // times): each text is brought to its long form once.
  std::vector<std::string> texts;
  for (std::string& folder : SystemFolders()) {
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (std::none_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return SameText(t, folder); }))
      texts.push_back(std::move(folder));
  }
  for (const std::string& folder : texts) {
    std::string system = ComparableFolderForm(folder, true);
    if (!system.empty() && std::find(forms.Folders.begin(), forms.Folders.end(), system) ==
                               forms.Folders.end())
      forms.Folders.push_back(std::move(system));
  }
  return forms;
}

// Set while a TSystemFoldersOnce lives on the thread; filled when first asked.
thread_local std::optional<TSystemFolderForms>* onceForms = nullptr;

}  // namespace

TSystemFoldersOnce::TSystemFoldersOnce() : outer_(onceForms == nullptr) {
  if (outer_) onceForms = new std::optional<TSystemFolderForms>();
}

TSystemFoldersOnce::~TSystemFoldersOnce() {
  if (!outer_) return;
  delete onceForms;
  onceForms = nullptr;
}

bool HoldsSystemFolder(const std::string& folder) {
  const std::string candidate = ComparableFolderForm(folder);
  // Unknown forms, device paths and drive or share roots are never a product's own.
  if (candidate.size() <= 3 || candidate.compare(0, 4, "\\\\?\\") == 0 ||
      candidate.compare(0, 4, "\\\\.\\") == 0)
    return true;
  if (candidate.compare(0, 2, "\\\\") == 0 &&
      candidate.find('\\', candidate.find('\\', 2) + 1) == std::string::npos)
    return true;
  TSystemFolderForms fresh;
  if (onceForms && !*onceForms) *onceForms = LookUpSystemFolders();
  if (!onceForms) fresh = LookUpSystemFolders();
  const TSystemFolderForms& forms = onceForms ? **onceForms : fresh;
  const std::string& profiles = forms.Profiles;
  // Every user's profile, not only this user's: a folder right in the profiles folder.
  if (!profiles.empty() && candidate.size() > profiles.size() &&
      candidate.compare(0, profiles.size(), profiles) == 0 && candidate[profiles.size()] == '\\' &&
      candidate.find('\\', profiles.size() + 1) == std::string::npos)
    return true;
  for (const std::string& system : forms.Folders) {
    if (system == candidate) return true;
    const std::string holder = candidate.back() == '\\' ? candidate : candidate + '\\';
    if (system.size() > holder.size() && system.compare(0, holder.size(), holder) == 0) return true;
  }
  return false;
}

namespace {

// The judgement, and the final path of a Deletable folder.
// "\??\", "\\?\", "\\.\" and their slash forms: paths the file calls take
// as the system's own names, whatever a walk of their text finds.
bool IsDeviceForm(const std::string& path) {
  if (path.size() < 4) return false;
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  return slash(path[0]) && slash(path[3]) &&
         ((path[1] == '?' && path[2] == '?') ||
          (slash(path[1]) && (path[2] == '?' || path[2] == '.')));
}

bool IsDrivePathForm(const std::string& path) {
  return IsPlainPathForm(path) && path.size() >= 3 && path[1] == ':';
}

TFolderJudgement Judge(const std::string& folder, std::string& final) {
  if (IsDeviceForm(folder)) return TFolderJudgement::Refused;
  if (ListedAttributes(folder) == INVALID_FILE_ATTRIBUTES) return TFolderJudgement::Missing;
  // A drive path only: a share (or a drive mapped to one) may be this very
  // machine's disk under another name.
  if (!IsDrivePathForm(folder) || !FirstLinkInPath(folder).empty())
    return TFolderJudgement::Refused;
  THandle h(OpenItself(folder, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  if (!h.ok()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? TFolderJudgement::Missing
               : TFolderJudgement::Refused;
  }
  const DWORD attributes = AttributesOf(h.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return TFolderJudgement::Refused;
  // A file of that name is no folder to remove.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return TFolderJudgement::Missing;
  final = FinalPathOf(h.get());
  if (final.empty() || !IsDrivePathForm(final)) return TFolderJudgement::Refused;
  if (HoldsSystemFolder(folder) || HoldsSystemFolder(final)) return TFolderJudgement::SystemOwned;
  return TFolderJudgement::Deletable;
}

}  // namespace

TFolderJudgement JudgeProductFolder(const std::string& folder) {
  std::string final;
  return Judge(folder, final);
}

TFolderJudgement RemoveProductFolder(const std::string& folder, std::vector<TLeftBehind>* left) {
  std::string final;
  const TFolderJudgement judged = Judge(folder, final);
  // The walk opens the folder again and must find it where it was judged.
  if (judged == TFolderJudgement::Deletable)
    DeleteFolderAt(folder, final, true, TWalk{true, nullptr, 0, left});
  return judged;
}

TFolderJudgement RemoveEmptyProductFolder(const std::string& folder,
                                          std::vector<TLeftBehind>* left) {
  std::string final;
  const TFolderJudgement judged = Judge(folder, final);
  if (judged != TFolderJudgement::Deletable) return judged;
  THandle h(OpenFolderHeld(folder));
  if (!h.ok() || !SameText(FinalPathOf(h.get()), final)) {
    NoteLeft(left, folder, h.ok() ? kMoved : GetLastError());
    return judged;
  }
  // Not empty: what else is in it is not the product's to delete.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((AddSlash(folder) + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    bool empty = true;
    do {
      if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
        empty = false;
    } while (empty && FindNextFileA(search, &found));
    FindClose(search);
    if (!empty) return judged;
  }
  const DWORD error = RemoveFolderItself(folder, final, h);
  if (error != ERROR_SUCCESS) NoteLeft(left, folder, error);
  return judged;
}

HANDLE OpenShellLinkFile(const std::string& path, std::vector<TLeftBehind>* left) {
  if (!IsPlainPathForm(path) || !FirstLinkInPath(path).empty()) return INVALID_HANDLE_VALUE;
  THandle file(OpenItself(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_DELETE));
  if (!file.ok()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      NoteLeft(left, path, error);
    return INVALID_HANDLE_VALUE;
  }
  const DWORD attributes = AttributesOf(file.get());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      NameCountOf(file.get()) != 1)
    return INVALID_HANDLE_VALUE;
  const std::string final = FinalPathOf(file.get());
  if (final.empty() || !SameText(final, ComparableFolderForm(path))) return INVALID_HANDLE_VALUE;
  // A shell link begins with its header size and the shell link class.
  static const uint8_t kHeader[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0,
                                      0,    0, 0xC0, 0,   0,    0,    0, 0, 0, 0x46};
  uint8_t head[sizeof kHeader] = {};
  if (!ReadFileAt(file.get(), 0, head, sizeof head) ||
      std::memcmp(head, kHeader, sizeof kHeader) != 0)
    return INVALID_HANDLE_VALUE;
  return file.release();
}

bool DeleteShellLinkFile(const std::string& path, std::vector<TLeftBehind>* left) {
  THandle file(OpenShellLinkFile(path, left));
  if (!file.ok()) return false;
  if (!DeleteThroughHandle(file.get())) {
    NoteLeft(left, path, GetLastError());
    return false;
  }
  return true;
}

namespace {

// The native calls take a name relative to a folder handle, which the "A" and
// "W" file calls cannot.
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                        PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                        ULONG, PVOID, ULONG);
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                FILE_INFORMATION_CLASS);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

DWORD ErrorOf(NTSTATUS status) {
  static const auto call = NtCall<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
  return call ? call(status) : ERROR_GEN_FAILURE;
}

template <class Text>
bool OneName(const Text& name) {
  using C = typename Text::value_type;
  const C dot[] = {C('.'), C(0)}, dots[] = {C('.'), C('.'), C(0)},
          slashes[] = {C('\\'), C('/'), C(0)};
  return !name.empty() && name != dot && name != dots &&
         name.find_first_of(slashes) == Text::npos;
}

HANDLE CreateIn(HANDLE folder, std::wstring wide, DWORD access, DWORD share, ULONG disposition,
                ULONG options, PSECURITY_DESCRIPTOR descriptor, DWORD& error) {
  static const auto create = NtCall<NtCreateFileFn>("NtCreateFile");
  if (!OneName(wide) || !create) {
    error = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING text{static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(wide.size() * sizeof(wchar_t)), wide.data()};
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  attributes.SecurityDescriptor = descriptor;
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      create(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
             disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                              FILE_OPEN_FOR_BACKUP_INTENT,
             nullptr, 0);
  if (status < 0) {
    error = ErrorOf(status);
    return INVALID_HANDLE_VALUE;
  }
  error = ERROR_SUCCESS;
  return h;
}

}  // namespace

HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, DWORD access, DWORD share,
                    TEntryKind kind, DWORD& error) {
  const ULONG options = kind == TEntryKind::File     ? FILE_NON_DIRECTORY_FILE
                        : kind == TEntryKind::Folder ? FILE_DIRECTORY_FILE
                                                     : 0;
  return CreateIn(folder, name, access, share, FILE_OPEN, options, nullptr, error);
}

HANDLE OpenInFolder(HANDLE folder, const std::string& name, DWORD access, DWORD share,
                    TEntryKind kind, DWORD& error) {
  if (!OneName(name)) {
    error = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  return OpenInFolder(folder, WideFromAnsi(name), access, share, kind, error);
}

HANDLE MakeFolderIn(HANDLE folder, const std::string& name, const char* sddl, DWORD access,
                    DWORD share, DWORD& error) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    error = GetLastError();
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE h = CreateIn(folder, WideFromAnsi(name), access, share, FILE_CREATE, FILE_DIRECTORY_FILE,
                            descriptor, error);
  LocalFree(descriptor);
  return h;
}

bool RenameInto(HANDLE file, HANDLE folder, const std::string& name, DWORD& error) {
  if (!OneName(name)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  return RenameInto(file, folder, WideFromAnsi(name), error);
}

bool RenameInto(HANDLE file, HANDLE folder, const std::wstring& wide, DWORD& error) {
  static const auto set = NtCall<NtSetInformationFileFn>("NtSetInformationFile");
  if (!OneName(wide) || !set) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  // FILE_RENAME_INFORMATION ends in the new name's characters.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
  std::copy(wide.begin(), wide.end(), info->FileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = set(file, &io, info, static_cast<ULONG>(buffer.size()),
                              static_cast<FILE_INFORMATION_CLASS>(FileRenameInformation));
  error = status < 0 ? ErrorOf(status) : ERROR_SUCCESS;
  return status >= 0;
}

std::string FileIdentityOf(HANDLE h) {
  // The file number the system keeps for the file on its volume (the by-handle
  // volume query is left out: 32-bit Wine under qemu-i386 stalls in it).
  using NtQueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                    FILE_INFORMATION_CLASS);
  static const auto query = NtCall<NtQueryInformationFileFn>("NtQueryInformationFile");
  LARGE_INTEGER index{};  // FILE_INTERNAL_INFORMATION
  IO_STATUS_BLOCK io{};
  if (!query || query(h, &io, &index, sizeof index,
                      static_cast<FILE_INFORMATION_CLASS>(FileInternalInformation)) < 0 ||
      index.QuadPart == 0)
    return "";
  char text[24];
  FormatTo(text, sizeof text, "%016llx", static_cast<unsigned long long>(index.QuadPart));
  return text;
}
