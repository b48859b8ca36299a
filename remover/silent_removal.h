// remover.exe /S: the removal run with no window and no question. Its view
// shows nothing; the log gets the run's status and error text, and the exit
// code says how it ended.
#pragma once
#include <exception>
#include <string>

#include "RunLog.h"
#include "removal_run.h"

namespace remover {

class TSilentRemovalView : public IRemovalView {
 public:
  void ShowProgressComplete() override {}
  void ShowFinished(const std::string&) override {}
};

// The exit code for an error that ended the run (ExitCodes.h).
int ExitCodeFor(const std::exception& error);

// Starts as the window would (package, "remover.inf" in scriptFolder, title) and
// runs the removal. removedFolder gets the application folder the run deleted.
int RunSilentRemoval(const std::string& exePath, const std::string& scriptFolder, TRunLog* log,
                     std::string& removedFolder);

}  // namespace remover
