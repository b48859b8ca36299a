#include "main_window.h"

#include <windows.h>

#include <cstdio>

#include "ITools.h"
#include "ProgramsInUseDialog.h"
#include "TextFormat.h"
#include "about_box.h"
#include "id_enum.h"
#include "removal_start.h"

namespace remover {

TMain::TMain(std::string scriptFolder, TRunLog* log, std::string waitingFile,
             TInUseSwitches inUse)
    : scriptFolder_(std::move(scriptFolder)),
      log_(log),
      waitingFile_(std::move(waitingFile)),
      inUse_(inUse) {
  Border = ui::BorderStyle::Single;
  Icons = {true, true, false};
  Placement = ui::Position::ScreenCenter;
  SetClientSize(517, 365);
  SetColor(ui::clBtnFace);

  // clang-format off
  //                 control        x    y    w    h
  Panel1.Create(*this,              0,   0, 517, 314);
  Image1.Create(Panel1,             0,   0, 164, 314);
  Welcome.Create(Panel1,          184,  24, 313,  41);
  Notice.Create(Panel1,           184,  88, 313,  57);
  Publisher.Create(Panel1,        184, 192, 313,  13);
  Label1.Create(Panel1,           184, 256, 313,  13, id::kProgressLabel);
  ProgressBar.SetAccessibleLabel(&Label1);
  ProgressBar.Create(Panel1,      184, 272, 313,  17);
  DisplayAction.Create(Panel1,    184, 294, 313,  17, id::kReady);
  Bevel1.Create(*this,              0, 314, 517,   2);
  UnInstallButton.Create(*this,   344, 328,  75,  25, id::kUnInstall);
  CancelButton.Create(*this,      424, 328,  75,  25, id::kCancel);
  // clang-format on

  Panel1.SetColor(ui::clWhite);
  ui::Font heading = Welcome.GetFont();
  heading.Name = "MS Sans Serif";
  heading.Size = 12;  // 16 pixels
  heading.Bold = true;
  Welcome.SetFont(heading);
  Welcome.SetWordWrap(true);
  Notice.SetWordWrap(true);
  Bevel1.SetKind(ui::Bevel::Kind::TopLine);
  ProgressBar.SetRange(0, 100);
  ProgressBar.SetPosition(0);
  UnInstallButton.SetDefault(true);
  UnInstallButton.OnClick = [this] { UnInstallButtonClick(); };
  CancelButton.OnClick = [this] { CancelButtonClick(); };
  CancelButton.SetCancel(true);

  CreateForm();
}

void TMain::FormCreate() {
  AddSystemMenuSeparator();
  AddSystemMenuItem(id::kAboutCommand, id::kAbout, [this] { ShowAbout(); });

  const THeldFile exe = OwnHeldFile();
  TRemovalStart start;
  const bool started = StartRemoval(exe, scriptFolder_, start);
  if (log_ && !start.Package.SignatureNote.empty()) log_->Line(start.Package.SignatureNote);
  if (!started) {
    if (log_) log_->Line(CorruptPackageText(exe.Path));
    MessageBoxA(nullptr, CorruptPackageText(exe.Path).c_str(), id::kErrorCaption,
                MB_OK | MB_ICONERROR);
    return;
  }
  Image1.LoadFromMemory(start.Package.Bitmap.data(), start.Package.Bitmap.size());
  script_ = std::move(start.Script);

  const std::string& Title = script_.Title;
  ui::Application::Instance().Title = Title + id::kTitleSuffix;
  SetCaption(ui::Application::Instance().Title);
  Welcome.SetCaption(Format(id::kWelcome, Title.c_str()));
  Notice.SetCaption(Format(id::kNotice, Title.c_str(), Title.c_str(), Title.c_str()));
  Publisher.SetCaption(Format(id::kPublisher, script_.Publisher.c_str()));
  Finished_ = false;
  packageLoaded_ = true;
}

void TMain::UnInstallButtonClick() {
  result_ = RunRemoval(script_, *this, Finished_, log_, waitingFile_, inUse_);
}

bool TMain::RetryWhenAnotherRun(const std::string& text) {
  return AskRetryWhenAnotherRun(Handle(), text);
}

void TMain::ShowProgressComplete() {
  ProgressBar.SetPosition(ProgressBar.Max());
  // The click has not yet returned to the message loop, so the full bar is painted at once.
  UpdateWindow(ProgressBar.Handle());
}

void TMain::ShowFinished(const std::string& status) {
  DisplayAction.SetCaption(status);
  // Hidden so that the run cannot be started twice; Cancel takes over as the default button.
  UnInstallButton.Hide();
  CancelButton.SetCaption(id::kFinish);
  CancelButton.SetDefault(true);
  CancelButton.SetFocus();
  UpdateWindow(Handle());
}

TInUseAnswer TMain::AskProgramsInUse(const std::vector<TProgramInUse>& programs, bool) {
  return AskAboutProgramsInUse(ui::Application::Instance().Title,
                               Format(id::kProgramsInUse, script_.Title.c_str()), programs);
}

void TMain::CancelButtonClick() { Close(); }

void TMain::FormCloseQuery(bool& canClose) {
  if (Finished_) return;
  int answer =
      MessageBoxA(Handle(), id::kConfirmExit, id::kConfirmCaption, MB_YESNO | MB_ICONQUESTION);
  // Only an explicit No keeps the window open: IDYES (6) gives true, IDNO (7) gives false, and the
  // 0 of a box that could not be shown also lets it close.
  canClose = answer != IDNO;
}

void TMain::ShowAbout() {
  if (AboutBox()) AboutBox()->ShowModal();
}

}  // namespace remover
