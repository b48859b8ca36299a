/*
 * Lays out a small About window with fixed texts and one OK button; the constructor makes the
 * controls and FormCreate adds the icon from the program's resources.
 */
#include "about_box.h"

#include "id_enum.h"

namespace setup {

TAboutBox::TAboutBox() {
  Border = ui::BorderStyle::ToolWindow;
  Icons.SystemMenu = true;  // a tool window shows only its close button
  Placement = ui::Position::ScreenCenter;
  SetClientSize(329, 119);
  SetColor(ui::clWhite);
  SetCaption(id::kAbout);

  ProgramIcon.Create(*this, 8, 8, 32, 32);
  ui::Font bold = GetFont();
  bold.Bold = true;
  ProductName.SetFont(bold);
  ProductName.Create(*this, 52, 12, 265, 16, id::kAboutHeading);
  Bevel1.SetKind(ui::Bevel::Kind::TopLine);
  Bevel1.Create(*this, 52, 34, 265, 2);
  Version.Create(*this, 52, 44, 265, 13, id::kAboutVersion);
  ProductVersion.Create(*this, 52, 62, 265, 13, id::kAboutProductVersion);
  OKButton.SetDefault(true);
  OKButton.SetModalResult(ui::mrOk);
  OKButton.Create(*this, 242, 86, 75, 25, id::kOK);
  // In a modal showing the button's mrOk result ends the window; only a modeless one has to be
  // closed here.
  OKButton.OnClick = [this] {
    if (!IsModal()) Close();
  };
}

void TAboutBox::FormCreate() { ProgramIcon.LoadIcon("MAINICON"); }

}  // namespace setup
