// The removal window: welcome texts, the progress bar and the two buttons.
#pragma once
#include <memory>

#include "RunLog.h"
#include "Scripts.h"
#include "controls.h"
#include "removal_run.h"
#include "ui.h"

namespace remover {

class TMain : public ui::Form, private IRemovalView {
 public:
  // scriptFolder takes "remover.inf" (the folder of the program the user
  // started); the log, when given, gets the status and error texts.
  // waitingFile: the program that waits for this one's result (RunRemoval).
  // inUse: what the run does about programs that hold the product's files.
  explicit TMain(std::string scriptFolder, TRunLog* log = nullptr, std::string waitingFile = "",
                 TInUseSwitches inUse = {});
  // False when the program's own package is missing or damaged: the error box has
  // been shown and the program ends without showing this window.
  bool PackageLoaded() const { return packageLoaded_; }
  bool Finished() const { return Finished_; }
  // What the removal run left and has yet to finish; empty before it.
  const TRemovalResult& Result() const { return result_; }

 private:
  ui::Panel Panel1;
  ui::Image Image1;
  ui::Label Welcome, Notice, Publisher, Label1, DisplayAction;
  ui::ProgressBar ProgressBar;
  ui::Bevel Bevel1;
  ui::Button UnInstallButton, CancelButton;

  TRemovalScript script_;
  bool Finished_ = false;
  bool packageLoaded_ = false;
  std::string scriptFolder_;
  TRunLog* log_;
  std::string waitingFile_;
  TInUseSwitches inUse_;
  TRemovalResult result_;

  void FormCreate() override;
  void FormCloseQuery(bool& canClose) override;
  void UnInstallButtonClick();
  void CancelButtonClick();
  void ShowAbout();

  void ShowProgressComplete() override;
  void ShowFinished(const std::string& status) override;
  bool RetryWhenAnotherRun(const std::string& text) override;
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs,
                                bool closeTried) override;
};

}  // namespace remover
