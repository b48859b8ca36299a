// The cleaner's About box: fixed texts, the dialog library's own texts, the
// system's name and version, and the physical memory.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls.h"
#include "look.h"

namespace cleaner {

// "Uses <name>\r<version>\r<notice>" from the dialog library.
std::string DllInfoText();
// "Windows NT 6.1 (Build 7601: Service Pack 1)" and its siblings.
std::string OsLineText(DWORD platformId, DWORD major, DWORD minor, DWORD build,
                       const std::string& servicePack);
// The line for the running system.
std::string OsLine();
// "Physical memory available to Windows: 524,288 KB" with the user's separator.
std::string MemoryLineText(uint64_t bytes);
std::string MemoryLine();

class TAboutBox : public ui::Form {
 public:
  TAboutBox();

  ui::TitleStrip if_title{"About"};
  ui::FlatButton& if_close = if_title.CloseButton;
  ui::Image Image1;
  ui::Label Label1, Label2, DLLInfo, Label7, Label8, OS, PMem;
  ui::Bevel Bevel1;
  ui::Button bt_ok;

  void if_closeClick();
  void if_titleMouseDown();

 protected:
  void FormCreate() override;
};

}  // namespace cleaner
