// The About box of the setup program, opened from the setup window's system menu.
#pragma once
#include "controls.h"
#include "ui.h"

namespace setup {

class TAboutBox : public ui::Form {
 public:
  TAboutBox();

  ui::Image ProgramIcon;
  ui::Label ProductName, Version, ProductVersion;
  ui::Bevel Bevel1;
  ui::Button OKButton;

 protected:
  void FormCreate() override;
};

}  // namespace setup
