// setup.exe /S: the install run as when Install is pressed, with no window at
// all. Its view keeps nothing on screen; where the folder dialog would open the
// run ends with an error, and every error becomes the run's exit code.
#pragma once
#include <exception>
#include <string>

#include "OwnFile.h"
#include "install_run.h"

namespace setup {

class TSilentInstallView : public IInstallView {
 public:
  explicit TSilentInstallView(const TRunState& state) : state_(state) {}
  void SetStatus(const std::string&) override {}
  bool ShowsStatus() const override { return false; }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void StepProgress() override {}
  // Raises ENoRoom: nobody is there to choose a folder.
  void ShowFolderDialog(TFolderReason why) override;
  void SetHourglass(bool) override {}
  void ShowFinished() override {}
  // Raises EAnotherRun: a silent run never waits for another.
  bool RetryWhenAnotherRun(const std::string& text) override;
  // Closes them once with /CLOSEAPPLICATIONS, else raises EProgramsInUse.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs,
                                bool closeTried) override {
    return SilentInUseAnswer(programs, closeTried, state_.InUse);
  }

 private:
  const TRunState& state_;
};

// The exit code for an error that ended the run (ExitCodes.h).
int ExitCodeFor(const std::exception& error);

// Unpacks the package of the held file exe into a folder of its own in tempParent,
// installs and cleans up as the setup window would; the log (state.Log) gets
// the run's status texts and the error text. Returns the exit code.
int RunSilentInstall(TRunState& state, const THeldFile& exe, const std::string& appPath,
                     const std::string& tempParent);

}  // namespace setup
