// Tooltips with a drop shadow: the cleaner's hint window class.
#pragma once
#include "ui.h"

// Asks the system for a drop shadow (CS_DROPSHADOW) on NT 5.1 and later.
class TShadowedHintWindow : public ui::HintWindow {
 protected:
  void CreateParams(Params& p) override;
};

// The version rule: NT family (platform id 2), version 5.1 or later.
bool WantsDropShadow(DWORD platformId, DWORD major, DWORD minor);

// Makes TShadowedHintWindow the application's hint window class. Linking this
// unit does it at program start; the call is there for programs that want to say so.
void InstallShadowedHints();
