// The folder selection dialog: choose the folder to install into, with the
// space the product needs next to the space free where it would go.
#pragma once
#include "FolderCtrls.h"
#include "controls.h"
#include "install_run.h"
#include "ui.h"

namespace setup {

class TBrowseFolderForm : public ui::Form {
 public:
  explicit TBrowseFolderForm(TRunState& state = RunState);

  ui::Label Label1;
  TDriveBox DriveBox1;
  ui::Label Label2;
  TFolderList FolderList1;
  ui::Edit Edit1;
  ui::Label Required, Free;
  ui::Button OKButton, ExitButton;

 protected:
  void FormShow() override;

 private:
  void FolderList1Change();
  void Edit1Change();
  void OKButtonClick();
  void ExitButtonClick();
  int64_t EditFreeSpace() const;

  TRunState& state_;
};

}  // namespace setup
