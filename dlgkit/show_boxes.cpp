// Shows one of the library's boxes, for a look at it (tools/dlgkit-shot takes
// the pictures). A developer tool, not shipped: "desc" on the command line
// shows the description box, anything else the message box.
#include <windows.h>

#include <cstring>

#include "dlgkit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
  if (cmdLine && std::strstr(cmdLine, "desc"))
    DKDescBox("Quorvel", "*.tmp; *.temp; ~*.*; *.~*; *.$$$; *.---; *.chk; *.gid", 20000, 0, 0);
  else
    DKMsgBox("Warning", "The file c:\\temp\\old.tmp could not be deleted. It may be in use.");
  return 0;
}
