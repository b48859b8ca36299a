// The box the setup and removal windows show when programs hold files the run
// is to change: names each program (its window title and its file) and lets the
// user close them and go on, look again, or stop before anything changed.
#pragma once
#include <string>
#include <vector>

#include "ProgramsInUse.h"
#include "controls.h"
#include "ui.h"

class TProgramsInUseDialog : public ui::Form {
 public:
  // caption: the program's title; message: what the run is about to do.
  TProgramsInUseDialog(const std::string& caption, const std::string& message,
                       const std::vector<TProgramInUse>& programs);
  // Shows the box modally over the program's windows and gives the answer;
  // closing it any other way is Cancel.
  TInUseAnswer Ask();

  ui::Label Message, ProgramsLabel;
  ui::ListView Programs;
  ui::Button CloseButton, RetryButton, CancelButton;
};

// Another setup or removal of the product holds it: text in a warning box with
// Retry and Cancel over owner, the program's title as caption. True for Retry.
bool AskRetryWhenAnotherRun(HWND owner, const std::string& text);

// The box's answer for the programs, shown with the program's title and message.
TInUseAnswer AskAboutProgramsInUse(const std::string& caption, const std::string& message,
                                   const std::vector<TProgramInUse>& programs);
