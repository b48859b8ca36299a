// The install run without any window: the run state shared with the folder
// dialog, the free-space rule, and the steps of Install over a small view.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Journal.h"
#include "ProgramsInUse.h"
#include "RunLog.h"
#include "cabinet.h"
#include "setup_errors.h"
#include "script.h"

namespace setup {

// Free bytes available to the user where path lies: the drive's root for a
// path that starts with a drive letter and colon, else the platform's query on
// the path itself (network or relative paths). -1 when it cannot be queried.
int64_t FreeSpaceOf(const std::string& path);
// What the run and the folder dialog ask; tests put a drive of their choosing here.
extern std::function<int64_t(const std::string& path)> FreeSpaceQuery;
// SizeToStr's scale for counts that may pass 2 GiB.
std::string FreeSpaceText(int64_t bytes);

// Raises EUnsafeName unless name stays strictly inside folder.
void CheckNameInFolder(const std::string& name, const std::string& folder);

// The Program Files folders the registry names (ProgramFilesDir, ProgramFilesDir
// (x86) and ProgramW6432Dir, in its own and both of its views), each in
// ComparableFolderForm.
std::vector<std::string> ProgramFilesFolders();
// True when folder is one of them or lies below one. A folder not made yet is
// judged by the folder it would be made in.
bool InProgramFiles(const std::string& folder);

// Makes the product's own folder: with the descriptor that sddl describes
// (MakeFolderWithSddl), or, sddl null, with the rights its parent passes on.
// False when it was not made. Tests put a recorder here: under Wine no folder
// keeps an ACL to be read back.
extern std::function<bool(const std::string& folder, const char* sddl)> ProductFolderMaker;
bool MakeProductFolderWith(const std::string& folder, const char* sddl);

// The run state of the whole program (one setup window, one run at a time).
struct TRunState {
  std::string ScriptPath, CabinetPath;
  std::unique_ptr<TSetupScript> Script;
  std::string Title;
  std::string Root;  // ends in a backslash
  std::string AppFolder, AppGroup, URL;
  int32_t MinDiskSpace = 0;
  int32_t SCount = 0;
  std::string CurrentLine;
  bool Finished = false;
  // The folder the unpacking made for this run (TUnpackOutcome::UnpackFolder):
  // the one folder EndRun deletes; empty when none was made.
  std::string UnpackFolder;
  // Where the run's status texts and error text are appended too; none when null.
  TRunLog* Log = nullptr;
  // What the run does about programs holding the files it replaces.
  TInUseSwitches InUse;
};
extern TRunState RunState;

// Window shown: fixes the script and cabinet paths (a package's own, unpacked
// into state.UnpackFolder, and the log says which files beside it were not
// used; without a package the files beside the program), opens the script and
// reads Title.
void PrepareRun(TRunState& state, const std::string& appPath);
// Window closing: frees the script and deletes state.UnpackFolder with all in
// it (nothing when the run made none).
void EndRun(TRunState& state);

// Why the run would show the folder dialog.
enum class TFolderReason {
  Asked,           // the script's SelAppFolder
  TooLittleSpace,  // Root's drive has less free space than MinDiskSpace
};

class TJournaledFileHandler;

// The files of the cabinet that already lie at their targets below root: what
// an upgrade replaces. None when the cabinet cannot be read (the extraction
// then says why). listed, when given, keeps the folders' listings for the
// extraction, which then lists none of them again.
std::vector<std::wstring> FilesToReplace(const std::string& cabinetPath, const std::string& root,
                                         TJournaledFileHandler* listed = nullptr);

// What the run needs from the setup window. Every change is drawn at once: the
// run does not return to the message loop until it ends. Programs that hold
// files the run replaces are put to it before anything changes.
class IInstallView : public IProgramsInUseView {
 public:
  virtual ~IInstallView() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void StepProgress() = 0;
  // Shows the folder dialog modally; it may change Root or set Finished.
  virtual void ShowFolderDialog(TFolderReason why) = 0;
  virtual void SetHourglass(bool on) = 0;
  // Install hidden, Cancel reads "Finish" and takes the focus.
  virtual void ShowFinished() = 0;
  // Another run for the folder is under way (text says so): true to try
  // again, false to end this run before it changes anything.
  virtual bool RetryWhenAnotherRun(const std::string& text) { return (void)text, false; }
  // False for a view that shows no status at all: a file's status text is then
  // made only when something asks for it (the log, an error).
  virtual bool ShowsStatus() const { return true; }
};

// The stream handler with every file it makes recorded in the run's journal
// first: a file already there is moved into the journal's backups, a missing
// folder is recorded before it is made. Names are wide, full paths.
class TJournaledFileHandler : public TStreamCabinetFileHandler {
 public:
  TJournal* Journal = nullptr;  // none: the stream handler's own behaviour
  // Folders already there or made this run: each is looked at once.
  std::set<std::wstring, std::less<>> Folders;
  // The plain files those folders held when first seen (ASCII letters in upper
  // case): an upgrade moves each out of the way before making its file,
  // without a failed attempt to make it new first. A listing is a hint: a
  // file gone since is made new, one come since is moved when met.
  std::set<std::wstring> Existing;
  // The folders (ending in a backslash, upper case) whose files Existing holds.
  std::set<std::wstring> Listed;
  // Files opened already to find the programs that hold them: each is moved
  // through its handle.
  THeldFiles* Held = nullptr;
  void Forget() { Folders.clear(), Existing.clear(), Listed.clear(); }
  INT_PTR Open(const std::wstring& fileName, int openFlags, int permissionMode, int& error,
               int extra) override;
  DWORD ClearForNew(const std::wstring& fileName) override;
  // Adds the plain files folder (ending in a backslash) holds to Existing,
  // once for each folder.
  void ListExisting(const std::wstring& folder);
};

// The key a stored name or a script's path to it is compared by: ASCII
// letters in upper case, backslashes.
std::wstring StoredNameKey(const std::wstring& name);

class TInstallRun {
 public:
  TInstallRun(TRunState& state, IInstallView& view);
  // Install pressed. Errors leave it for the default error report, after the
  // clean-up of the step they came from; the log gets their text first.
  void Execute();

 private:
  void Run();
  void Status(const std::string& text);
  // A text that carries a file's name: the window shows what the ANSI code
  // page can spell of it, the log has it as it is.
  void Status(const std::wstring& text);
  void MakeInstallFolder(const std::string& installFolder);
  void CabinetReader1CopyFile(const std::wstring& fileName, int32_t size,
                              TFileCopyAction& action);
  void WriteInternetShortcut(const std::string& installFolder);
  void MakeLinks(const std::string& installFolder);
  // key: the script's name of the line, for its errors.
  void MakeLink(const std::string& line, const std::string& targetFolder, const std::string& key);
  void Register(const std::string& installFolder);
  void Finish();
  // After an error: takes the run back, or keeps it once its files are in place.
  void RollBack();
  // Takes back a journal left for installFolder by a run that did not end,
  // then starts this run's own.
  void StartJournal(const std::string& installFolder);
  // Before a file or link is written at path (none without a journal).
  void BeforeWrite(const std::string& path);
  void MakeFolders(const std::string& folder);

  // What the extraction stored: its unpacked bytes, and whether the removal
  // program was among the files.
  uint64_t unpackedBytes_ = 0;
  bool removerStored_ = false;
  // The stored names the ANSI code page cannot spell (StoredNameKey): links,
  // which are ANSI, cannot point to them.
  std::set<std::wstring> unspelt_;
  // Why the product is not listed in Apps & Features; shown when the run finishes.
  std::string notListed_;
  // The last status text: what the run was doing should memory run out.
  std::string step_;
  // The file being extracted when its status text was not made (see ShowsStatus).
  std::wstring pendingName_;
  int32_t pendingSize_ = -1;
  const std::string& Step();
  // The programs closed for this run: started again once it has completed.
  std::vector<TProgramInUse> closed_;
  THeldFiles heldFiles_;
  // Where the links go, looked up once a run: the journal and the links use them.
  std::string programs_, desktop_;  // the files to replace, opened when judged in use or not

  TRunState& state_;
  IInstallView& view_;
  // The run's journal, from the first change it makes to its end; once the
  // files are in place a later error no longer takes the run back.
  std::unique_ptr<TJournal> journal_;
  TRunLock lock_;  // held from before the first change to the run's end
  bool rollBackOnError_ = false;
  TJournaledFileHandler StreamCabinetFileHandler1;
  TCabinetReader CabinetReader1;
};

}  // namespace setup
