// The borderless-window look: the black title strip with its close/minimize
// buttons and underline, the black edges, the opacity, and the title drag.
#pragma once
#include "controls.h"

namespace ui {

// Moves a window by the mouse as its system title bar would: releases the
// capture and sends WM_SYSCOMMAND 0xF012 (SC_MOVE with the caption hit code).
void BeginTitleDrag(HWND window);

// 14 x 14 glyphs drawn in code, magenta (the transparent colour) around the sign.
HBITMAP MakeCloseGlyph();         // white X on magenta
HBITMAP MakeMinimizeGlyph();      // short white bar near the bottom
HBITMAP MakeInverseCloseGlyph();  // black square with a transparent X

// The borderless template as one piece. Declare it as the form's first member
// and call Build from the form's constructor before making the other controls:
//
//   ui::TitleStrip if_title{"About"};
//   TAboutBox() { if_title.Build(*this, 395, 376, 240); ... }
//
// The strip is the panel itself; its parts are public so that the window can
// name them (`ui::FlatButton& if_close = if_title.CloseButton;`) and set their
// handlers. A press on the strip's own surface starts BeginTitleDrag unless the
// window sets its own OnMouseDown.
class TitleStrip : public Panel {
 public:
  explicit TitleStrip(std::string caption, bool withMinimize = false);
  // Makes the form borderless, white, centred, at this opacity and client size,
  // then the strip, its underline, its buttons and the three edges.
  void Build(Form& form, int clientWidth, int clientHeight, BYTE opacity);

  Bevel Underline;                        // 10 high, bottom line only; swallows presses
  FlatButton CloseButton;                 // (width - 21, 4), hint "Close"
  FlatButton MinimizeButton;              // (width - 44, 4), hint "Minimize"; only withMinimize
  Shape LeftEdge, RightEdge, BottomEdge;  // 3 px black

  static constexpr int kHeight = 25;

 private:
  bool withMinimize_;
};

}  // namespace ui
