// The setup window: picture, welcome texts, progress, Install and Cancel.
// It is the install run's view.
#pragma once
#include "controls.h"
#include "install_run.h"
#include "ui.h"

namespace setup {

class TMain : public ui::Form, private IInstallView {
 public:
  explicit TMain(TRunState& state = RunState);

  ui::Panel Panel1;
  ui::Image Image1;
  ui::Label Welcome, Notice, Publisher, Label1;
  ui::ProgressBar ProgressBar;
  ui::Label DisplayAction;
  ui::Bevel Bevel1;
  ui::Button InstallButton, CancelButton;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose(ui::CloseAction& action) override;

 private:
  void WMSysCommandAbout();
  void InstallButtonClick();
  void CancelButtonClick();

  // IInstallView
  void SetStatus(const std::string& text) override;
  void SetProgressMax(int max) override;
  void SetProgressPosition(int position) override;
  void StepProgress() override;
  void ShowFolderDialog(TFolderReason why) override;
  void SetHourglass(bool on) override;
  void ShowFinished() override;
  bool RetryWhenAnotherRun(const std::string& text) override;
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>& programs,
                                bool closeTried) override;

  // A reference: the caller's state must outlive the window. It stands before run_ and is
  // therefore initialised first.
  TRunState& state_;
  // Held by value, so the run ends with the window it reports to.
  TInstallRun run_;
};

}  // namespace setup
