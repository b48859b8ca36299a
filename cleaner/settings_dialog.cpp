// The cleaner's settings dialog.
#include "settings_dialog.h"

#include "id_enum.h"
#include "settings.h"

namespace cleaner {

namespace {
// Only the strip and the two bottom buttons follow these sizes. The other controls sit at fixed
// positions, the widest ending at 60 + 290 = 350 of the 371.
constexpr int kWidth = 371, kHeight = 331;
const ui::Font kBold{"MS Sans Serif", 8, true, false, false, ui::clWindowText};
}  // namespace

TSettings::TSettings() {
  HelpTopic = id::kHelpSettings;
  Panel1.OnMouseDown = [this](ui::MouseButton, int, int) { Panel1MouseDown(); };
  Panel1.Build(*this, kWidth, kHeight, 240);
  if_close.OnClick = [this] { if_closeClick(); };

  Image1.Create(*this, 16, 36, 32, 32);
  _confirmations.SetFont(kBold);
  _confirmations.Create(*this, 60, 36, 290, 17, "Confirmations");
  Label1.SetWordWrap(true);
  Label1.Create(*this, 60, 56, 290, 28,
                "This options enables message boxes to popup asking for confirmation before "
                "deleting a file or exitting the Program.");
  _autolaunchostrand.SetFont(kBold);
  _autolaunchostrand.Create(*this, 60, 92, 290, 17, "Autolaunch Ostrand Integrator");
  _autolaunchostrand.SetEnabled(false);  // shown, never changed here
  Label2.SetWordWrap(true);
  Label2.Create(*this, 60, 112, 290, 28,
                "Ostrand Integrator is running in background and you may call it via icon in "
                "system tray.");
  Label3.SetFont(kBold);
  Label3.Create(*this, 60, 152, 130, 16, "Specified extension:");
  _specifiedextension.SetAccessibleLabel(&Label3);
  _specifiedextension.Create(*this, 196, 149, 65, 21);
  Label4.SetWordWrap(true);
  Label4.Create(*this, 60, 178, 290, 82,
                "Specified extension is to help you clean your hard disc drive of files "
                "matching this extension. Declaration: *.EXT where EXT stands for your "
                "specified extension. No error checking is performed so be careful when "
                "typing in the extension.");
  bt_ok.Create(*this, kWidth - 16 - 2 * 75 - 8, kHeight - 3 - 14 - 25, 75, 25, "Ok");
  bt_close.Create(*this, kWidth - 16 - 75, kHeight - 3 - 14 - 25, 75, 25, "Close");
  bt_ok.SetDefault(true);
  bt_close.SetCancel(true);
  bt_ok.OnClick = [this] { bt_okClick(); };
  bt_close.OnClick = [this] { if_closeClick(); };
}

void TSettings::FormCreate() { Image1.LoadBitmap("SETTINGS"); }

// Every showing starts from the stored values: unconfirmed edits are gone.
void TSettings::FormShow() {
  _confirmations.SetChecked(Confirmations);
  _autolaunchostrand.SetChecked(AutolaunchOstrand);
  _specifiedextension.SetText(SpecifiedExtension);
}

void TSettings::bt_okClick() {
  Confirmations = _confirmations.Checked();
  // The box is disabled, so this normally hands back what FormShow put in and the key is saved
  // unchanged.
  AutolaunchOstrand = _autolaunchostrand.Checked();
  SpecifiedExtension = _specifiedextension.Text();
  // The variables already hold the new values here. If the save raises, they stay changed while
  // the dialog remains open, until Close reloads them from the file.
  SaveSettings();  // a failed write raises before the dialog closes
  Close();
}

void TSettings::if_closeClick() {
  // Edits stay in the controls until Ok, so this matters after a failed save: the variables go
  // back to what the file holds, including keys written before the failure.
  LoadSettings();
  Close();
}

void TSettings::Panel1MouseDown() { ui::BeginTitleDrag(Handle()); }

}  // namespace cleaner
