// The journal of an install run: before the run changes anything, it appends a
// record of what it is about to do, so that a run that fails, or is killed, can
// be taken back. A file about to be replaced is renamed into a backup folder
// on its own volume first (never copied), into a folder the run makes new for
// itself and holds open; the backups and the journal go once the run has
// completed.
//
// The journal lives in a folder of its own, made with the administrators-only
// descriptor, below the shell's Program Files\Common Files, keyed by the install
// folder. A journal left by a killed run is acted on only when its folder is
// still the administrators' alone, and only on what lies in the install's own
// places; nothing is deleted or renamed through a link. Every step of a
// take-back works relative to a folder handle it holds, so that a folder of a
// path that turns into a link meanwhile leaves the record undone.
#pragma once
#include <windows.h>

#include "Deletion.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What a rollback did and what it left.
struct TRollbackCount {
  int Removed = 0;   // files and links the run had added
  int Restored = 0;  // files put back from their backups
  int Folders = 0;   // folders the run had made, removed again
  int Entries = 0;   // Apps & Features entries put back as they were
  int Left = 0;      // records it could not or would not take back
  // "3 files removed, 2 restored, 1 folder removed, 0 entries restored, 0 left"
  std::string Text() const;
};

// The folder all journals live in; tests put one of their own here.
extern std::function<std::string()> JournalRoot;
// True when a journal folder may be acted on: owned by Administrators or
// SYSTEM, its access list protected from inheritance, every entry for SYSTEM or
// Administrators only. Tests put their own check here: Wine keeps no access lists.
extern std::function<bool(const std::string& folder)> JournalFolderTrusted;
bool AdministratorsOnlyFolder(const std::string& folder);

// Tests only: called between the check of a record's folder and its use ('N'
// a file deleted, 'R' a file restored, 'D' a folder removed), with the
// record's path; and once a run's backup folder is made, with its path.
extern std::function<void(char kind, const std::string& path)> TakeBackBetweenCheckAndUse;
extern std::function<void(const std::string& folder)> BackupFolderMade;

// The journal folder of the install into installFolder, the same for every
// name of that folder (its final path where it exists, else its nearest
// existing parent's).
std::string JournalFolderFor(const std::string& installFolder);
// The key of an install folder that names its journal and its run lock, the
// same for every name of that folder.
std::string InstallFolderKey(const std::string& installFolder);

// One setup or removal at a time for an install folder, whichever session runs
// it: a named mutex keyed by the folder, taken before the run changes or takes
// back anything and held to its end. It is never waited for: the run that
// finds it taken says so at once.
class TRunLock {
 public:
  TRunLock() = default;
  ~TRunLock() { Release(); }
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;
  // True when this run holds the lock now (also when a run that held it was
  // killed); false when another run holds it.
  bool Take(const std::string& installFolder);
  // Takes it, asking retry with a text naming title while another run holds
  // it: empty once held; the text when retry says no and the run ends.
  std::string TakeOrAsk(const std::string& installFolder, const std::string& title,
                        const std::function<bool(const std::string& busy)>& retry);
  void Release();

 private:
  HANDLE mutex_ = nullptr;
};
// Where the one journal of installFolder that could not be taken back is kept.
std::string KeptJournalFolderFor(const std::string& installFolder);

// What the run changes besides the install folder: its program group and the
// folder of its desktop link (links only). Records outside these are refused.
struct TJournalPlaces {
  std::string InstallFolder;
  // Where the cabinet is extracted: the install folder or a folder above it. Its
  // tree counts as the install's unless it holds a folder of the system.
  std::string Root;
  std::string Programs;  // the all-users Programs folder the group lies in
  std::string Desktop;   // the all-users desktop folder
  // The removal also takes the links of older installs from the user's own
  // Programs and desktop folders; empty for an install.
  std::string UserPrograms = {}, UserDesktop = {};
  // JournalFolderFor(InstallFolder) when the caller has it already; empty: asked.
  std::string JournalFolder = {};
};

// An install journals what it adds and replaces; a removal what it deletes,
// each deletion a move into the backups, which go once all of the product is
// aside. A removal that did not end is taken back when it ended before that
// point, and completed (its backups deleted) when it ended after it.
enum class TJournalKind { Install, Removal };

struct TJournalRecord;

class TJournal {
 public:
  // Starts the journal of a run that installs into places.InstallFolder.
  // Raises std::runtime_error with a one-line text when it cannot be made.
  explicit TJournal(const TJournalPlaces& places, TJournalKind kind = TJournalKind::Install);
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  // Before the folder is made (by the caller, with rights of its choosing).
  void BeforeFolder(const std::string& folder);
  // Makes every missing folder of folder (ending in a backslash or not), each
  // recorded before it is made. False when one could not be made.
  bool MakeDirs(const std::string& folder);
  // Before a file or link is written at path: one already there is renamed
  // into the backups (false, with the platform's code, when it cannot be: in
  // use, or a link, which is never moved); none there is recorded as new.
  bool BeforeWrite(const std::string& path, DWORD& error);
  // Before a file is made new at path, not asking whether one is there: a
  // Replace of the same path after it says that one was.
  void BeforeCreate(const std::string& path);
  // Moves the file at path into the backups (false, with the platform's code,
  // when it cannot: in use, a link or a folder).
  // listedPlain: a listing of its folder has just shown a plain file there.
  bool Replace(const std::string& path, DWORD& error, bool listedPlain = false);
  // Before the Apps & Features entry keyName is written: its values as they are.
  void BeforeEntry(const std::string& keyName);
  // The file or folder last recorded at path was not made after all: its
  // record is nothing to take back.
  void NotMade(const std::string& path);

  // The same four for paths of any name and length, in wide characters. A
  // path the ANSI code page spells and the ANSI calls reach is recorded as
  // above; any other is recorded in UTF-8 in its "\\?\" form.
  bool MakeDirs(const std::wstring& folder);
  void BeforeCreate(const std::wstring& path);
  // opened, when given: path opened already as Replace opens it; the
  // journal's now, whatever the result.
  bool Replace(const std::wstring& path, DWORD& error, bool listedPlain = false,
               HANDLE opened = INVALID_HANDLE_VALUE);
  void NotMade(const std::wstring& path);

  // The removal's steps. Moves what item opens (as itself, with DELETE among
  // its rights: a file or a link, never a folder) from path into the backups,
  // recorded first; false with the platform's code when it cannot.
  // checkNamed false: the backup folder's name was checked by an earlier
  // move while the caller held the way to it.
  bool MoveAside(HANDLE item, const std::string& path, DWORD& error, bool checkNamed = true);
  // Moves every file and link of the tree folder into the backups, through the
  // folders held open one by one, and records each folder of it to be removed
  // at the end. A sub-folder goes whole, in one rename recorded with its
  // identity; one that holds the kept file, or that the system refuses to
  // rename (Windows does while anything below it is open), has its contents
  // moved one by one, so that what cannot move is named.
  // The file the system names keep (a final path) stays, and kept is then true.
  // beforeEach, when given, is called with each path before it moves (a folder
  // moved whole ending in a backslash). False at the first that cannot move,
  // named in failed.
  bool MoveTreeAside(const std::string& folder, const std::string& keep, bool& kept,
                     TLeftBehind& failed,
                     const std::function<void(const std::string&)>& beforeEach = nullptr);
  // folder goes at the end, when nothing is left in it.
  void RemoveAtEnd(const std::string& folder);
  // Everything the removal deletes is aside: from here a run that did not
  // end is completed rather than taken back. First every entry of the folders
  // moved whole is opened in its backup as its deletion will open it, and held
  // to the end (Wine renames a folder whatever another program holds below
  // it; Windows refuses): false, naming in failed the first that another
  // program holds or that is no longer what was moved, while all can go back.
  bool AllAside(TLeftBehind& failed);

  // Takes back every record, last first, and ends the journal.
  TRollbackCount Rollback();
  // The run has completed: deletes the backups and the journal.
  void Commit();

 private:
  struct TBackups {
    std::string Path;
    THandle Folder;  // held for the run: nobody renames or deletes it meanwhile
    bool Checked = false;  // its name was checked once since it was made
  };
  void Append(TJournalRecord record);
  bool MoveFolderAside(HANDLE folder, const std::wstring& path, const std::wstring& keep,
                       bool& kept, TLeftBehind& failed,
                       const std::function<void(const std::string&)>& beforeEach, int depth,
                       bool whole);
  bool MoveWholeAside(HANDLE parent, const std::wstring& name, THandle& sub,
                      const std::wstring& path,
                      const std::function<void(const std::string&)>& beforeEach);
  TBackups* BackupFolderFor(const std::string& path, DWORD& error);
  void End();
  struct TDoomed;
  bool HoldForDeleting(TLeftBehind& failed);
  TJournalPlaces places_;
  std::string folder_;  // the journal's folder
  THandle held_;        // the journal's folder, held for the run
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;  // the journal's file, mapped ahead of its records
  char* view_ = nullptr;
  uint64_t mapped_ = 0, used_ = 0;
  bool Write(const std::string& text);
  void Unmap();
  std::vector<TJournalRecord> records_;
  TBackups backups_[2];  // on the journal's volume; in the install folder
  std::map<std::string, bool> sameVolume_;  // a folder: on the journal's volume
  int backupCount_ = 0;
  std::unique_ptr<TDoomed> doomed_;  // AllAside's handles, for Commit to delete through
  // The files an install moved into its backups, still open as they were
  // moved, with their records: Commit deletes them through these handles.
  std::vector<std::pair<HANDLE, size_t>> replaced_;
  void CloseReplaced();
  bool ended_ = false;
  TJournalKind kind_;
};

// What became of the journal a run into an install folder left.
struct TLeftJournal {
  bool Found = false;   // there was one
  bool Live = false;    // its run still holds it: nothing was done to it
  std::string Refusal;  // why it was not acted on; empty when it was
  bool Removal = false;    // a removal's
  bool Completed = false;  // a removal that had all aside, completed
  TRollbackCount Count;
  // SettleLeftJournal: where what could not be settled is kept (empty: none
  // kept); KeptOlder when one kept before stays and this one was deleted.
  std::string Kept;
  bool KeptOlder = false;
  // What was done and why, for the log: "Took back an install that did not end: ..."
  std::string Text() const;
};

// Takes back the journal a run into places.InstallFolder left when it did not
// end (it was killed). A journal whose folder or backup folder fails
// JournalFolderTrusted is never acted on, nor one that its run still holds
// open: Refusal names it, and it stays. Only backups that are the very files
// the journal names are put back.
TLeftJournal RollBackLeftJournal(const TJournalPlaces& places);

// Keeps the journal of installFolder, which could not be taken back whole, as
// that folder's one kept journal (KeptJournalFolderFor). When one is kept
// already, that one stays and this one is deleted (older is true). The folder
// it is kept in; empty when it could not be moved.
std::string KeepLeftJournal(const std::string& installFolder, bool& older);

// What a setup or a removal does first about a journal left in its folder:
// RollBackLeftJournal, then, when it could not be taken back or completed
// whole (and its run no longer holds it), KeepLeftJournal.
TLeftJournal SettleLeftJournal(const TJournalPlaces& places);
