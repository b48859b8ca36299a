// The journal of an install run: before the run changes anything, it appends a
// record of what it is about to do, so that a run that fails, or is killed, can
// be taken back. A file about to be replaced is renamed into a backup folder
// on its own volume first (never copied); the backups and the journal go once
// the run has completed.
//
// The journal lives in a folder of its own, made with the administrators-only
// descriptor, below the shell's Program Files\Common Files, keyed by the install
// folder. A journal left by a killed run is acted on only when its folder is
// still the administrators' alone, and only on what lies in the install's own
// places; nothing is deleted or renamed through a link.
#pragma once
#include <windows.h>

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

// The journal folder of the install into installFolder, the same for every
// name of that folder (its final path where it exists, else its nearest
// existing parent's).
std::string JournalFolderFor(const std::string& installFolder);

// What the run changes besides the install folder: its program group and the
// folder of its desktop link (links only). Records outside these are refused.
struct TJournalPlaces {
  std::string InstallFolder;
  // Where the cabinet is extracted: the install folder or a folder above it. Its
  // tree counts as the install's unless it holds a folder of the system.
  std::string Root;
  std::string Programs;  // the all-users Programs folder the group lies in
  std::string Desktop;   // the all-users desktop folder
};

struct TJournalRecord;

class TJournal {
 public:
  // Starts the journal of a run that installs into places.InstallFolder.
  // Raises std::runtime_error with a one-line text when it cannot be made.
  explicit TJournal(const TJournalPlaces& places);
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

  // Takes back every record, last first, and ends the journal.
  TRollbackCount Rollback();
  // The run has completed: deletes the backups and the journal.
  void Commit();

 private:
  void Append(TJournalRecord record);
  std::string BackupFolderFor(const std::string& path);
  TJournalPlaces places_;
  std::string folder_;  // the journal's folder
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::vector<TJournalRecord> records_;
  std::vector<std::string> backupFolders_;
  std::vector<std::string> backupFiles_;  // moved there this run
  std::map<std::string, bool> sameVolume_;  // a folder: on the journal's volume
  int backups_ = 0;
  bool ended_ = false;
};

// Takes back the journal a run into places.InstallFolder left when it did not
// end (it was killed). found is false when there is none. A journal whose folder fails
// JournalFolderTrusted is never acted on: refusal names it, and it stays.
TRollbackCount RollBackLeftJournal(const TJournalPlaces& places, bool& found,
                                   std::string& refusal);
