/*
 * Builds the removal program's About box at fixed pixel positions with texts from id_enum.h, and
 * keeps a pointer to the form last constructed for AboutBox() to return.
 */
#include "about_box.h"

#include "id_enum.h"

namespace remover {

namespace {
TAboutBox* theAboutBox = nullptr;
}

// Null until a TAboutBox has been constructed.
TAboutBox* AboutBox() { return theAboutBox; }

TAboutBox::TAboutBox() {
  theAboutBox = this;
  Border = ui::BorderStyle::ToolWindow;
  Icons = {true, false, false};
  Placement = ui::Position::ScreenCenter;
  SetCaption(id::kAbout);
  SetClientSize(329, 119);
  SetColor(ui::clWhite);
  CreateForm();

  //              control          x    y    w    h
  ProgramIcon.Create(*this,        8,   8,  32,  32);
  ProductName.Create(*this,       56,   8, 265,  16, id::kAboutHeading);
  Copyright.Create(*this,         56,  28, 265,  16, id::kAboutNotice);
  Bevel1.Create(*this,             8,  48, 313,   2);
  Version.Create(*this,           56,  56, 265,  16, id::kAboutVersion);
  ProductVersion.Create(*this,    56,  72, 265,  16, id::kAboutProductVersion);
  // Ends at x 321 like the labels (56 + 265), 8 pixels short of the 329-pixel client width.
  OKButton.Create(*this,         246,  88,  75,  25, "OK");

  // Only the heading's font is changed, through a local copy.
  ui::Font bold = ProductName.GetFont();
  bold.Bold = true;
  ProductName.SetFont(bold);
  Bevel1.SetKind(ui::Bevel::Kind::TopLine);
  ProgramIcon.LoadIcon("MAINICON");
  OKButton.SetDefault(true);
  OKButton.SetModalResult(ui::mrOk);
}

}  // namespace remover
