// setup.exe: installs the product carried in the package appended to this file.
// Without arguments it shows its windows; /S installs without any (and /LOG=path
// appends what the run shows to a file).
#include <windows.h>

#include "CommandLine.h"
#include "ElevatedStart.h"
#include "ExitCodes.h"
#include "ITools.h"
#include "OwnFile.h"
#include "PackageLayout.h"
#include "RunLog.h"
#include "assistant.h"
#include "forms.h"
#include "id_enum.h"
#include "package.h"
#include "silent_install.h"
#include "ui.h"

// Before anything can load a library, the initializers of the window code
// included: this program runs as administrator, often from a Downloads folder
// others can write. Its window and shell libraries load on first use, after this.
__attribute__((constructor(101))) static void SearchSystem32Only() {
  LimitLibrarySearch();
  // The package is read from this one handle: held before anything else runs,
  // the file cannot be renamed or replaced while the run lasts.
  OwnFile();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const TSwitches switches = ParseSwitches(ProgramArguments());
  // Before the log is opened: a drive without a disk must not ask anybody.
  if (switches.Silent) KeepSystemBoxesAway();
  TRunLog log;
  const TStartRefusal refusal = CheckElevatedStart(log, switches.LogPath);
  if (refusal.ExitCode != 0) {
    if (!switches.Silent)
      MessageBoxA(nullptr, refusal.Text.c_str(), setup::id::kErrorCaption,
                  MB_OK | MB_ICONERROR | refusal.BoxFlags);
    return refusal.ExitCode;
  }
  if (log.IsOpen()) setup::RunState.Log = &log;
  setup::RunState.InUse = switches.InUse;
  // The shell link object and the folder controls' shell icons need COM.
  CoInitialize(nullptr);
  LogUnknownArguments(log, switches.Unknown);
  int code = 0;
  if (switches.Silent) {
    code = setup::RunSilentInstall(setup::RunState, OwnHeldFile(), AppPath(), SystemTempFolder());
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
