// The removal run: program group, desktop link and application folder, in that
// order, as the removal script names them. Window-free; the window implements
// IRemovalView.
#pragma once
#include <string>

#include "RunLog.h"
#include "Scripts.h"

namespace remover {

// The removal script's values, read once when the program starts: the run
// never goes back to a file someone else could change meanwhile.
struct TRemovalScript {
  std::string Title, Publisher, Root, AppFolder, AppGroup, DesktopIcon;
};

// Reads every key the removal program uses, with its default; the title's
// default ("Application" for the program) also names the folders when their keys are missing.
TRemovalScript ReadRemovalScript(const TScriptFile& file, const std::string& defaultTitle);

class IRemovalView {
 public:
  virtual ~IRemovalView() = default;
  virtual void ShowProgressComplete() = 0;  // the progress bar to its maximum
  // status ("Done." or what was kept) in the status line, UnInstall hidden,
  // Cancel becomes "Finish" with the focus.
  virtual void ShowFinished(const std::string& status) = 0;
};

// Runs the removal. The finishing step (view.ShowFinished) is done also when a
// step raises; the error then goes on to the caller. Sets finished to true.
// A program group or application folder that is a system or shell folder, a
// drive root or a folder holding one of these is never deleted: that step is
// skipped and the finishing status says so. The last step deletes the
// product's Apps & Features entry, the one Title names, when it names this
// application folder. The log, when given, gets the finishing status and the
// error text. Returns the application folder it deleted (empty when it found
// or kept none): a file that a running program held is still there.
std::string RunRemoval(const TRemovalScript& script, IRemovalView& view, bool& finished,
                       TRunLog* log = nullptr);

// Deletes folder with everything in it, unless it is or holds a folder of the
// system or of its users; false when it was kept.
bool RemoveProductFolder(const std::string& folder);

}  // namespace remover
