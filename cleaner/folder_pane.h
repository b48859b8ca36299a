// The drive box and folder tree of the main window's first page. The shared
// controls are used when the common library carries them; until then a plain
// stand-in keeps the same few members the window uses (CurrentDrive,
// OpenFolder, CurrentFolder), so the rest of the window does not change.
#pragma once
#if __has_include("FolderCtrls.h")
#include "FolderCtrls.h"
#define QUORVEL_FOLDER_CTRLS 1
#else
#include <windows.h>

#include <string>

#include "controls.h"

namespace cleaner {

class TFolderList;

// Shows the current drive's letter; the drive comes from the current directory.
class TDriveBox : public ui::Panel {
 public:
  TDriveBox() {
    char dir[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, dir);
    if (dir[0] && dir[1] == ':') drive_ = static_cast<char>(dir[0] | 0x20);
    caption_ = std::string(1, drive_) + ":";
  }
  char CurrentDrive() const { return drive_; }
  void SetDirList(TFolderList*) {}

 private:
  char drive_ = 0;
};

// Shows the current folder; OpenFolder makes it the process's current directory.
class TFolderList : public ui::Label {
 public:
  void OpenFolder(const std::string& path) {
    if (!SetCurrentDirectoryA(path.c_str())) return;
    char dir[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, dir);
    folder_ = dir;
    SetCaption(folder_);
  }
  std::string CurrentFolder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace cleaner
#endif
