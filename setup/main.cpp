// setup.exe: installs the product carried in the package appended to this file.
// Without arguments it shows its windows; /S installs without any (and /LOG=path
// appends what the run shows to a file).
#include <windows.h>

#include "CommandLine.h"
#include "ITools.h"
#include "PackageLayout.h"
#include "RunLog.h"
#include "assistant.h"
#include "forms.h"
#include "package.h"
#include "silent_install.h"
#include "ui.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The shell link object and the folder controls' shell icons need COM.
  CoInitialize(nullptr);
  const TSwitches switches = ParseSwitches(ProgramArguments());
  TRunLog log;
  if (!switches.LogPath.empty() && log.Open(switches.LogPath)) setup::RunState.Log = &log;
  LogUnknownArguments(log, switches.Unknown);
  int code = 0;
  if (switches.Silent) {
    KeepSystemBoxesAway();
    code = setup::RunSilentInstall(setup::RunState, OwnExecutablePath(), AppPath(),
                                   setup::UnpackFolder());
  } else {
    ui::Application& app = ui::Application::Instance();
    app.Initialize();
    setup::TAssistant& assistant = setup::CreateSetupForms();
    app.Run(assistant);
  }
  setup::RunState.Log = nullptr;
  CoUninitialize();
  return code;
}
