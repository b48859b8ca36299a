// What the elevated programs may delete, and deleting it by handle. One path
// has many names (drive letters, short names, "\??\" forms, a link above it),
// so what a path opens is judged, never its text: each folder is opened as
// itself, named by the system (its final path), and held open while its
// contents go, so that it cannot be swapped for a link meanwhile; each file is
// deleted through a handle whose final path lies in the folder held.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Called in place of removing a folder; its result tells whether it counts as removed.
using DeleteTreeHook = bool (*)(const std::string& folderPath, int32_t hookValue);

// What DeleteTree could not delete: a file, a link it left in place, or a
// folder that stayed though nothing below it did. Error is the platform's code
// for the failed delete.
struct TLeftBehind {
  std::string Path;
  DWORD Error = 0;
};

// Deletes what a folder (isFolder) or a file mask holds, optionally its
// sub-folders (recurse) and the folder itself. Links are removed as links,
// never followed; a folder or file that is no longer where the walk found it
// (its final path is another) is left in place. left, when given, gets what
// stays behind, in the order met. False when a folder at some depth stayed.
bool DeleteTree(const std::string& path, bool isFolder, bool contents, bool recurse,
                DeleteTreeHook hook = nullptr, int32_t hookValue = 0,
                std::vector<TLeftBehind>* left = nullptr);

// Tests only: called with each sub-folder's path just before the walk opens it.
extern std::function<void(const std::string& folder)> DeleteTreeEnteringHook;

// True when folder is one no product owns whole: a drive root, the Windows
// folder or a system folder in it, a Program Files folder, a user profile, a
// shell folder of the user or of all users, or any folder that holds one of these.
bool HoldsSystemFolder(const std::string& folder);

// While one lives, HoldsSystemFolder on this thread looks the system's and the
// user's folders up once, when it is first asked: one run's judgements all
// use the folders as they were then (looking up some fifty folders, each in
// its long form, costs far more than the judgement).
class TSystemFoldersOnce {
 public:
  TSystemFoldersOnce();
  ~TSystemFoldersOnce();
  TSystemFoldersOnce(const TSystemFoldersOnce&) = delete;
  TSystemFoldersOnce& operator=(const TSystemFoldersOnce&) = delete;

 private:
  bool outer_;
};

// True when path is a plain drive path ("C:\...") or a share path
// ("\\server\share\..."): not "\??\", "\\?\", "\\.\" or another device form,
// which the file calls take otherwise than the path walks read them.
bool IsPlainPathForm(const std::string& path);

// An open handle, closed at the end of its scope.
class THandle {
 public:
  explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // Hands the handle over: it is no longer closed here.
  HANDLE release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void Close() {
    if (ok()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  // Closes what it held and holds h.
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

// The system's name of what an open handle is, as the system gives it: "\\?\C:\..."
// or "\\?\UNC\server\share\...", long names. Empty when it cannot name it.
std::wstring FinalPathOfW(HANDLE handle);
// The same in the ANSI code page: a drive or share path, no "\\?\" prefix.
std::string FinalPathOf(HANDLE handle);

// True when two paths are spelt the same, as the system compares names.
bool SamePathText(const std::string& a, const std::string& b);
bool SamePathText(const std::wstring& a, const std::wstring& b);

// Marks what h opens (with DELETE access, as itself) for deletion once the
// handle closes, whatever name it has by then; when the system refuses, as it
// does a read-only entry, the read-only bit is cleared and it is asked again.
bool DeleteThroughHandle(HANDLE h);

// The number of names (hard links) of the file h opens; 0 when it cannot be
// read. Asked without the volume's details, which some systems fetch slowly.
DWORD NameCountOf(HANDLE h);

// True when a and b are one file (or folder), whatever names reach it: the
// same final path, the name the system itself gives what each opens.
bool SameFile(const std::string& a, const std::string& b);

enum class TFolderJudgement {
  Missing,     // nothing is there
  Deletable,   // a product's folder: it may go with everything in it
  SystemOwned, // is or holds a folder of the system or of its users
  Refused,     // a link in its path, an unusual form, or a name the system gives otherwise
};

// Judges the folder a removal would delete: its text must be a drive path
// with no link in any part from the drive down, it must open to a drive path
// too (not a share, which may be this machine's disk by another name), and the
// guard applies to what the folder opens to (its final path: long names, the
// volume's own drive) as well as to its text.
TFolderJudgement JudgeProductFolder(const std::string& folder);

// Deletes folder with everything in it when JudgeProductFolder finds it
// Deletable; otherwise deletes nothing. The judgement is returned.
TFolderJudgement RemoveProductFolder(const std::string& folder,
                                     std::vector<TLeftBehind>* left = nullptr);

// Removes folder only when it is empty, judged as a product's folder: never a
// tree, never a link. Missing when nothing was there; Deletable when it went
// or stays only because something is still in it.
TFolderJudgement RemoveEmptyProductFolder(const std::string& folder,
                                          std::vector<TLeftBehind>* left = nullptr);

// Deletes the shell link file at path: only a plain file (not a link, one
// name only) that begins as a shell link does, in a folder reached through no
// link. False, and nothing deleted, otherwise or when it is not there.
bool DeleteShellLinkFile(const std::string& path, std::vector<TLeftBehind>* left = nullptr);
// The same file, judged the same way, opened as itself (DELETE among its
// rights) instead of deleted; INVALID_HANDLE_VALUE when it is none.
HANDLE OpenShellLinkFile(const std::string& path, std::vector<TLeftBehind>* left = nullptr);

// Opening, making and renaming relative to a folder held open: only the one
// name is looked up, inside what the handle opens, whatever the path above it
// has become since. name is one name (no backslash, not "." or ".."). The
// results are handles the caller closes, INVALID_HANDLE_VALUE with error set
// when none; nothing is followed through a link at name.
enum class TEntryKind { Any, File, Folder };
HANDLE OpenInFolder(HANDLE folder, const std::string& name, DWORD access, DWORD share,
                    TEntryKind kind, DWORD& error);
HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, DWORD access, DWORD share,
                    TEntryKind kind, DWORD& error);
// Makes the folder name new in folder (never one already there) with the
// descriptor sddl, and opens it, in one call.
HANDLE MakeFolderIn(HANDLE folder, const std::string& name, const char* sddl, DWORD access,
                    DWORD share, DWORD& error);
// Renames what file opens (opened with DELETE) to name in folder, never over
// something already there.
bool RenameInto(HANDLE file, HANDLE folder, const std::string& name, DWORD& error);
bool RenameInto(HANDLE file, HANDLE folder, const std::wstring& name, DWORD& error);

// What a file is on its volume, whatever its names: its file number there, in
// hex. A rename within the volume keeps it. Empty when the system cannot tell.
std::string FileIdentityOf(HANDLE h);
