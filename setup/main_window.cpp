#include "main_window.h"

#include "ITools.h"
#include "ProgramsInUseDialog.h"
#include "TextFormat.h"
#include "about_box.h"
#include "assistant.h"
#include "browse_folder.h"
#include "forms.h"
#include "id_enum.h"
#include "package.h"

namespace setup {

namespace {

// Draws a control now: the run does not return to the message loop.
void DrawNow(ui::Control& c) {
  // With a null handle and no region, RedrawWindow would repaint the desktop instead.
  if (c.Handle())
    RedrawWindow(c.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

}  // namespace

TMain::TMain(TRunState& state) : state_(state), run_(state, *this) {
  Border = ui::BorderStyle::Single;
  Icons.SystemMenu = true;
  Icons.Minimize = true;
  Icons.Maximize = false;
  Placement = ui::Position::ScreenCenter;
  SetClientSize(517, 365);
  SetCaption(id::kMainCaption);

  Panel1.SetColor(ui::clWhite);
  Panel1.Create(*this, 0, 0, 517, 314);
  Image1.SetColor(ui::clWhite);
  Image1.Create(Panel1, 0, 0, 164, 314);

  ui::Font bold = GetFont();
  bold.Size = 12;
  bold.Bold = true;
  Welcome.SetWordWrap(true);
  Welcome.SetFont(bold);
  Welcome.Create(Panel1, 184, 24, 313, 41, id::kPlaceholder);
  Notice.SetWordWrap(true);
  Notice.Create(Panel1, 184, 88, 313, 57, id::kPlaceholder);
  Publisher.Create(Panel1, 184, 192, 313, 13, id::kPlaceholder);
  Label1.Create(Panel1, 184, 256, 313, 13, id::kInstallationProgress);
  ProgressBar.SetAccessibleLabel(&Label1);
  ProgressBar.Create(Panel1, 184, 272, 313, 17);
  ProgressBar.SetRange(0, 100);
  ProgressBar.SetPosition(0);
  DisplayAction.Create(Panel1, 184, 294, 313, 17, id::kPressInstall);

  Bevel1.SetKind(ui::Bevel::Kind::TopLine);
  Bevel1.Create(*this, 0, 316, 517, 2);

  InstallButton.SetDefault(true);
  InstallButton.Create(*this, 344, 328, 75, 25, id::kInstall);
  InstallButton.OnClick = [this] { InstallButtonClick(); };
  CancelButton.SetCancel(true);
  CancelButton.Create(*this, 424, 328, 75, 25, id::kCancel);
  CancelButton.OnClick = [this] { CancelButtonClick(); };
}

void TMain::FormCreate() {
  // The program's icon in the title bar and the task bar.
  if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON")) {
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  AddSystemMenuSeparator();
  AddSystemMenuItem(id::kAboutCommand, id::kAbout, [this] { WMSysCommandAbout(); });
}

void TMain::WMSysCommandAbout() {
  if (AboutBox) AboutBox->ShowModal();
}

void TMain::FormShow() {
  // Comes first: the captions below read the Title and Script it sets.
  PrepareRun(state_, AppPath());
  ui::Application& app = ui::Application::Instance();
  app.Title = SetupTitle(state_.Title);
  SetCaption(app.Title);
  const std::string& t = state_.Title;
  Welcome.SetCaption(Format(id::kWelcome, t.c_str()));
  Notice.SetCaption(Format(id::kNotice, t.c_str(), t.c_str(), t.c_str()));
  Publisher.SetCaption(Format(id::kPublisher, state_.Script->Publisher().c_str()));
}

// An error in the extraction passes through here with Finished still false, so Install stays
// visible and can be pressed again.
void TMain::InstallButtonClick() { run_.Execute(); }

void TMain::CancelButtonClick() { Close(); }

void TMain::FormCloseQuery(bool& canClose) {
  if (!state_.Finished) {
    int answer =
        MessageBoxA(Handle(), id::kConfirmExit, id::kConfirmCaption, MB_YESNO | MB_ICONQUESTION);
    canClose = answer == IDYES;
    if (!canClose) return;
  }
  // Reached after a Yes or a finished run; a No has already returned.
  if (Assistant) Assistant->Close();
}

void TMain::FormClose(ui::CloseAction& action) {
  (void)action;
  EndRun(state_);
}

void TMain::SetStatus(const std::string& text) {
  DisplayAction.SetCaption(text);
  DrawNow(DisplayAction);
}

void TMain::SetProgressMax(int max) {
  ProgressBar.SetRange(0, max);
  DrawNow(ProgressBar);
}

void TMain::SetProgressPosition(int position) {
  ProgressBar.SetPosition(position);
  DrawNow(ProgressBar);
}

void TMain::StepProgress() {
  // One step per unpacked file, later per shortcut line. With a count of 5 but lines only up to
  // index 2, three steps are made and the run then sets position 5 itself.
  ProgressBar.SetPosition(ProgressBar.Position() + 1);
  DrawNow(ProgressBar);
}

// Both reasons open the same dialog; its answer comes back through Root or Finished in the shared
// state.
void TMain::ShowFolderDialog(TFolderReason) {
  if (BrowseFolderForm) BrowseFolderForm->ShowModal();
}

void TMain::SetHourglass(bool on) {
  ui::Application::Instance().SetCursor(on ? ui::Cursor::HourGlass : ui::Cursor::Default);
}

bool TMain::RetryWhenAnotherRun(const std::string& text) {
  return AskRetryWhenAnotherRun(Handle(), text);
}

TInUseAnswer TMain::AskProgramsInUse(const std::vector<TProgramInUse>& programs, bool) {
  ui::Application& app = ui::Application::Instance();
  const ui::Cursor cursor = app.GetCursor();
  app.SetCursor(ui::Cursor::Default);
  const TInUseAnswer answer = AskAboutProgramsInUse(
      app.Title, Format(id::kProgramsInUse, state_.Title.c_str()), programs);
  app.SetCursor(cursor);
  return answer;
}

void TMain::ShowFinished() {
  InstallButton.Hide();
  // The button still just closes the window, now without the question, since the run sets Finished
  // right after this call.
  CancelButton.SetCaption(id::kFinish);
  CancelButton.SetFocus();
  DrawNow(*this);
}

}  // namespace setup
