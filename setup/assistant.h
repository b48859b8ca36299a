// The start-up window: shown while the package is unpacked, then hidden for
// the rest of the run. It is the program's main form: closing it ends setup.
#pragma once
#include "controls.h"
#include "ui.h"

namespace setup {

class TAssistant : public ui::Form {
 public:
  TAssistant();

  ui::Shape Shape1;
  ui::Image Image1;
  ui::Label Label1;
  ui::Timer Timer1;

 protected:
  void FormCreate() override;

 private:
  void Timer1Timer();
};

}  // namespace setup
