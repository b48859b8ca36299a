#include "ProgramsInUseDialog.h"

namespace {

constexpr char kProgramsLabel[] = "&Programs that use the files:";
constexpr char kProgramColumn[] = "Program";
constexpr char kFileColumn[] = "File";
constexpr char kCloseAndContinue[] = "Close the programs and continue";
constexpr char kRetry[] = "Retry";
constexpr char kCancel[] = "Cancel";
constexpr int kRetryResult = IDRETRY;

}  // namespace

TProgramsInUseDialog::TProgramsInUseDialog(const std::string& caption, const std::string& message,
                                           const std::vector<TProgramInUse>& programs) {
  Border = ui::BorderStyle::Dialog;
  Icons = {true, false, false};
  Placement = ui::Position::ScreenCenter;
  SetCaption(caption);
  SetClientSize(457, 262);
  CreateForm();

  // clang-format off
  //                    control      x    y    w    h
  Message.Create(*this,             12,  12, 433,  54, message);
  ProgramsLabel.Create(*this,       12,  72, 433,  13, kProgramsLabel);
  Programs.Create(*this,            12,  88, 433, 130);
  CloseButton.Create(*this,        116, 228, 167,  25, kCloseAndContinue);
  RetryButton.Create(*this,        289, 228,  75,  25, kRetry);
  CancelButton.Create(*this,       370, 228,  75,  25, kCancel);
  // clang-format on

  Message.SetWordWrap(true);
  Programs.SetCheckBoxes(false);
  Programs.AddColumn(kProgramColumn, 170);
  Programs.AddColumn(kFileColumn, 259);
  for (const TProgramInUse& p : programs) Programs.AddItem({p.Title, p.File});
  if (!programs.empty()) Programs.SetSelected(0);
  CloseButton.SetDefault(true);
  CloseButton.SetModalResult(ui::mrOk);
  RetryButton.SetModalResult(kRetryResult);
  CancelButton.SetCancel(true);
  CancelButton.SetModalResult(ui::mrCancel);
}

TInUseAnswer TProgramsInUseDialog::Ask() {
  CloseButton.SetFocus();
  switch (ShowModal()) {
    case ui::mrOk: return TInUseAnswer::Close;
    case kRetryResult: return TInUseAnswer::Retry;
    default: return TInUseAnswer::Cancel;
  }
}

TInUseAnswer AskAboutProgramsInUse(const std::string& caption, const std::string& message,
                                   const std::vector<TProgramInUse>& programs) {
  TProgramsInUseDialog box(caption, message, programs);
  return box.Ask();
}

bool AskRetryWhenAnotherRun(HWND owner, const std::string& text) {
  return MessageBoxA(owner, text.c_str(), ui::Application::Instance().Title.c_str(),
                     MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}
