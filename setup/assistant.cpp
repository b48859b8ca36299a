#include "assistant.h"

#include "ElevatedStart.h"
#include "ITools.h"
#include "id_enum.h"
#include "forms.h"
#include "main_window.h"
#include "package.h"

namespace setup {

TAssistant::TAssistant() {
  Border = ui::BorderStyle::None;
  Icons = {true, false, false};  // Alt+Space: Move and Close
  Placement = ui::Position::ScreenCenter;
  SetClientSize(466, 64);
  SetColor(ui::clWhite);
  SetCaption(id::kAssistantCaption);

  Shape1.SetBrush(ui::clWhite);
  Shape1.SetPen(ui::clGray, 1);
  Shape1.Create(*this, 0, 0, 466, 64);  // drawn by the window, beneath the others
  Image1.Create(*this, 16, 16, 32, 32);
  Label1.SetColor(ui::clWhite);
  Label1.Create(*this, 67, 25, 380, 13, id::kAssistantLaunching);

  Timer1.SetEnabled(false);
  Timer1.SetInterval(500);
  Timer1.OnTimer = [this] { ui::Guarded([this] { Timer1Timer(); }); };
}

void TAssistant::FormCreate() {
  Image1.LoadIcon("MAINICON");
  Timer1.SetEnabled(true);
}

void TAssistant::Timer1Timer() {
  Timer1.SetEnabled(false);
  TUnpackOutcome outcome = UnpackPackage(OwnHeldFile(), AppPath(), SystemTempFolder());
  if (RunState.Log)
    for (const std::string& note : outcome.Notes) RunState.Log->Line(note);
  if (outcome.Result != TUnpackResult::Ready && RunState.Log) RunState.Log->Line(outcome.Message);
  switch (outcome.Result) {
    case TUnpackResult::FatalBox:
      MessageBoxA(Handle(), outcome.Message.c_str(), id::kErrorCaption, MB_OK | MB_ICONERROR);
      Close();
      return;
    case TUnpackResult::ErrorReport:
      ui::Application::Instance().ShowException(outcome.Message);
      Close();
      return;
    case TUnpackResult::Ready:
      break;
  }
  // Deleted when the setup window closes.
  RunState.UnpackFolder = outcome.UnpackFolder;
  Main->Image1.SetBitmap(outcome.Picture.Release());
  Hide();
  Main->Show();
}

}  // namespace setup
