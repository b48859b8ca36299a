// A test form with the drive box, the folder list and a label under them.
#pragma once
#include "FolderCtrls.h"

class TFolderDemo : public ui::Form {
 public:
  TFolderDemo() {
    Border = ui::BorderStyle::Single;
    SetCaption("Select Path...");
    SetClientSize(305, 300);
    CreateForm();
    DriveBox1.SetDirList(&FolderList1);
    DriveBox1.Create(*this, 16, 14, 273, 22);
    FolderList1.Create(*this, 16, 48, 273, 193);
    Label1.Create(*this, 16, 250, 273, 13);
    FolderList1.SetDirLabel(&Label1);
  }
  ~TFolderDemo() override { FolderList1.SetDirLabel(nullptr); }
  ui::Label Label1;
  TDriveBox DriveBox1;
  TFolderList FolderList1;
};
