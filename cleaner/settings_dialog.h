// The cleaner's settings dialog: shows the three settings, lets the user change
// two of them, and stores them in "config.set".
#pragma once
#include "controls.h"
#include "look.h"

namespace cleaner {

class TSettings : public ui::Form {
 public:
  TSettings();

  ui::TitleStrip Panel1{"Settings"};
  ui::FlatButton& if_close = Panel1.CloseButton;
  ui::Bevel& Bevel3 = Panel1.Underline;
  ui::Shape& Shape1 = Panel1.LeftEdge;
  ui::Shape& Shape8 = Panel1.RightEdge;
  ui::Shape& Shape5 = Panel1.BottomEdge;
  ui::Image Image1;
  ui::CheckBox _confirmations, _autolaunchostrand;
  ui::Label Label1, Label2, Label3, Label4;
  ui::Edit _specifiedextension;
  ui::Button bt_ok, bt_close;

  void bt_okClick();
  void if_closeClick();
  void Panel1MouseDown();

 protected:
  void FormCreate() override;
  // Shows the stored settings, each time the dialog is shown.
  void FormShow() override;
};

}  // namespace cleaner
