// remover.exe /S: the removal run with no window and no question. Its view
// shows nothing; the log gets the run's status and error text, and the exit
// code says how it ended.
#pragma once
#include <exception>
#include <string>

#include "OwnFile.h"
#include "RunLog.h"
#include "removal_run.h"

namespace remover {

class TSilentRemovalView : public IRemovalView {
 public:
  explicit TSilentRemovalView(const TInUseSwitches& inUse = {}) : inUse_(inUse) {}
  void ShowProgressComplete() override {}
  void ShowFinished(const std::string&) override {}
  // Raises EAnotherRun: a silent run never waits for another.
  bool RetryWhenAnotherRun(const std::string& text) override;
  // Closes them once with /CLOSEAPPLICATIONS, else raises EProgramsInUse.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs,
                                bool closeTried) override {
    return SilentInUseAnswer(programs, closeTried, inUse_);
  }

 private:
  TInUseSwitches inUse_;
};

// The exit code for an error that ended the run (ExitCodes.h).
int ExitCodeFor(const std::exception& error);
// The exit code of a run that ended without error: 0 only when nothing stayed.
int ExitCodeFor(const TRemovalResult& result);

// Starts as the window would (package, "remover.inf" in scriptFolder, title) and
// runs the removal; waitingFile as RunRemoval takes it. result gets what the
// run left and what is to be finished later.
int RunSilentRemoval(const THeldFile& exe, const std::string& scriptFolder, TRunLog* log,
                     const std::string& waitingFile, TRemovalResult& result,
                     const TInUseSwitches& inUse = {});

}  // namespace remover
