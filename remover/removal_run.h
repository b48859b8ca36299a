// The removal run: program group, desktop link and application folder, in that
// order, as the removal script names them. Window-free; the window implements
// IRemovalView.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "ProgramsInUse.h"
#include "RunLog.h"
#include "Scripts.h"

namespace remover {

// The removal script's values, read once when the program starts: the run
// never goes back to a file someone else could change meanwhile.
struct TRemovalScript {
  std::string Title, Publisher, Root, AppFolder, AppGroup, DesktopIcon;
  // The group's shortcut lines the setup made links of ("Shortcut.n", n below SCount).
  std::vector<std::string> Shortcuts;
  bool Titled = false;  // the script names its Title (else Title is the default)
};

// Reads every key the removal program uses, with its default; the title's
// default ("Application" for the program) also names the folders when their keys are missing.
TRemovalScript ReadRemovalScript(const TScriptFile& file, const std::string& defaultTitle);

// Programs that hold files of the product are put to the view before anything
// changes.
class IRemovalView : public IProgramsInUseView {
 public:
  virtual ~IRemovalView() = default;
  virtual void ShowProgressComplete() = 0;  // the progress bar to its maximum
  // status ("Done." or what was kept) in the status line, UnInstall hidden,
  // Cancel becomes "Finish" with the focus.
  virtual void ShowFinished(const std::string& status) = 0;
  // Another run for the product's folder is under way (text says so): true
  // to try again, false to end before anything is changed.
  virtual bool RetryWhenAnotherRun(const std::string& text) { return (void)text, false; }
};

// A file or folder the run could not delete, and why ("in use", "access denied", ...).
struct TLeftItem {
  std::string Path, Reason;
  bool InUse = false;  // a running program holds it
};

struct TRemovalResult {
  // What stayed of the program group, the desktop link and the application
  // folder, in the order met; each is named in the log.
  std::vector<TLeftItem> Left;
  // The application folder when all of it went but the file of the program
  // that waits for this run (see RunRemoval): FinishRemoval deletes it once
  // that program has ended. Empty otherwise.
  std::string FinishLater;
  // The Apps & Features keys that may name this install (UninstallKeyNames),
  // taken while its folder was still there to be named.
  std::vector<std::string> EntryKeys;
  // The view cancelled while programs held files: nothing was changed.
  bool Cancelled = false;
};

// Runs the removal. The finishing step (view.ShowFinished) is done also when a
// step raises; the error then goes on to the caller. Sets finished to true.
// Links go by name: in the program group and on the desktop of all users,
// where the setup makes them, and for installs made before that in the
// user's own, each only when it is a plain shell link file reached through no
// link; the group folder goes only when that leaves it empty. The application
// folder goes whole, judged by what it opens to (JudgeProductFolder): one
// that is or holds a folder of the system or of its users, or is reached
// through a link or named in an unusual form, is never deleted; that step is
// skipped and the finishing status says so. Each link and file is moved
// into the journal's backups first (TJournal, a removal's); the backups go
// once all is aside. The first that cannot move stops the run and everything
// comes back: it is the result's one Left item, named in the log with its
// reason; an error raised meanwhile takes everything back too. The product's
// Apps & Features entry, the one that names this application folder, goes
// with the last of the folder. waitingFile is the program that started this run and waits for its
// result (empty when none): its file, whatever name reaches it, goes once it
// has ended (FinishRemoval).
// The log, when given, gets what stayed, the finishing status and the error text.
// Before anything, the run takes the product folder's run lock (TRunLock);
// while another run holds it the view is asked whether to try again, and a
// run that does not comes back unfinished, having changed nothing.
// Before anything changes, the programs holding a file of the application
// folder (the waiting program aside) are closed as inUse and the view say; a
// cancel ends the run there, not finished.
TRemovalResult RunRemoval(const TRemovalScript& script, IRemovalView& view, bool& finished,
                          TRunLog* log = nullptr, const std::string& waitingFile = "",
                          const TInUseSwitches& inUse = {});

// Tests only: called before each deletion with its step ("link", "file",
// "folder" for a sub-folder moved whole, "entry") and path, once before all is aside ("end") and once after it
// ("commit"). An exception it raises
// fails the run there.
extern std::function<void(const std::string& step, const std::string& path)> RemovalStepHook;

// Once the waiting program has ended: deletes what its file kept of the
// application folder, and then the entry, when the folder is gone.
void FinishRemoval(const TRemovalResult& result);

}  // namespace remover
