// The removal program's About box.
#pragma once
#include "controls.h"
#include "ui.h"

namespace remover {

class TAboutBox : public ui::Form {
 public:
  TAboutBox();

 private:
  ui::Image ProgramIcon;
  ui::Label ProductName, Copyright, Version, ProductVersion;
  ui::Bevel Bevel1;
  ui::Button OKButton;
};

TAboutBox* AboutBox();

}  // namespace remover
