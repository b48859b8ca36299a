#include "browse_folder.h"

#include "id_enum.h"
#include "ITools.h"
#include "TextFormat.h"
#include "forms.h"
#include "main_window.h"

namespace setup {

TBrowseFolderForm::TBrowseFolderForm(TRunState& state) : state_(state) {
  Border = ui::BorderStyle::ToolWindow;
  Icons.SystemMenu = false;
  Icons.Minimize = false;
  Icons.Maximize = false;
  StayOnTop = true;
  Placement = ui::Position::ScreenCenter;
  SetClientSize(305, 340);
  SetCaption(id::kSelectPath);

  Label1.Create(*this, 16, 16, 44, 13, id::kLookIn);
  DriveBox1.SetDirList(&FolderList1);
  DriveBox1.SetAccessibleLabel(&Label1);
  DriveBox1.Create(*this, 64, 14, 225, 22);
  Label2.Create(*this, 16, 48, 273, 13, id::kBrowseThisFolder);
  FolderList1.SetAccessibleLabel(&Label2);
  FolderList1.Create(*this, 16, 72, 273, 193);
  FolderList1.Logic().OnChange = [this] { FolderList1Change(); };
  Edit1.SetAccessibleLabel(&Label2);
  Edit1.Create(*this, 16, 270, 273, 21);
  Edit1.OnChange = [this] { Edit1Change(); };
  Required.Create(*this, 16, 300, 105, 13, id::kPlaceholder);
  Free.Create(*this, 16, 316, 105, 13, id::kPlaceholder);
  OKButton.SetDefault(true);
  OKButton.Create(*this, 136, 304, 75, 25, id::kOK);
  OKButton.OnClick = [this] { OKButtonClick(); };
  ExitButton.Create(*this, 216, 304, 75, 25, id::kExit);
  ExitButton.OnClick = [this] { ExitButtonClick(); };
}

int64_t TBrowseFolderForm::EditFreeSpace() const { return FreeSpaceQuery(Edit1.Text()); }

void TBrowseFolderForm::FormShow() {
  Edit1.SetText(FolderList1.Logic().CurrentFolder());
  Required.SetCaption(Format(id::kRequired, SizeToStr(state_.MinDiskSpace).c_str()));
  const int64_t free = EditFreeSpace();
  Free.SetCaption(Format(id::kFree, FreeSpaceText(free).c_str()));
  // The comparison is signed, so a negative free figure counts as too little room.
  if (free < int64_t(state_.MinDiskSpace)) OKButton.SetEnabled(false);
}

void TBrowseFolderForm::FolderList1Change() {
  Edit1.SetText(FolderList1.Logic().CurrentFolder());
  const int64_t free = EditFreeSpace();
  Free.SetCaption(Format(id::kFree, FreeSpaceText(free).c_str()));
  OKButton.SetEnabled(free >= int64_t(state_.MinDiskSpace));
}

void TBrowseFolderForm::Edit1Change() {
  Free.SetCaption(Format(id::kFree, FreeSpaceText(EditFreeSpace()).c_str()));
}

void TBrowseFolderForm::OKButtonClick() {
  const std::string text = Edit1.Text();
  // There is no folder to take; the dialog stays for the user to type one.
  if (text.empty()) return;
  // Root is stored before the dialog ends, so code that resumes afterwards finds the new folder.
  state_.Root = AddSlash(text);
  if (IsModal()) SetModalResult(ui::mrOk);
  else Hide();
}

void TBrowseFolderForm::ExitButtonClick() {
  Close();
  // Set before Main closes, so whatever that close runs already sees the run as finished.
  state_.Finished = true;
  if (Main) Main->Close();
}

}  // namespace setup
