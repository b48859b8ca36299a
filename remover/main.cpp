// The removal program. Started from the application folder it hands the run
// over to a copy of itself (handover.h) and ends with the copy's result; the
// copy shows the window, or with /S runs without one (/LOG=path appends what
// the run shows to a file).
#include <windows.h>

#include "CommandLine.h"
#include "ElevatedStart.h"
#include "ExitCodes.h"
#include "ITools.h"
#include "OwnFile.h"
#include "PackageLayout.h"
#include "RunLog.h"
#include "about_box.h"
#include "handover.h"
#include "id_enum.h"
#include "main_window.h"
#include "removal_start.h"
#include "silent_removal.h"
#include "ui.h"

// Before anything can load a library, the initializers of the window code
// included: this program runs as administrator. Its window and shell
// libraries load on first use, after this.
__attribute__((constructor(101))) static void SearchSystem32Only() {
  LimitLibrarySearch();
  // The package is read from this one handle: held before anything else runs,
  // the file cannot be renamed or replaced while the run lasts.
  OwnFile();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const TSwitches switches =
      ParseSwitches(ProgramArguments(), {remover::kOriginSwitch, remover::kHandOverSwitch});
  // Before the log is opened: a drive without a disk must not ask anybody.
  if (switches.Silent) KeepSystemBoxesAway();
  TRunLog log;
  const TStartRefusal refusal = CheckElevatedStart(log, switches.LogPath);
  if (refusal.ExitCode != 0) {
    if (!switches.Silent)
      MessageBoxA(nullptr, refusal.Text.c_str(), remover::id::kErrorCaption,
                  MB_OK | MB_ICONERROR | refusal.BoxFlags);
    return refusal.ExitCode;
  }
  TRunLog* runLog = log.IsOpen() ? &log : nullptr;
  const THeldFile exe = OwnHeldFile();
  // A copy never copies itself again, whatever it was handed.
  const bool startedAsCopy = !switches.Values.empty();
  remover::THandOver handOver;
  const bool isCopy = handOver.Read(switches);

  if (!startedAsCopy) {
    LogUnknownArguments(log, switches.Unknown);
    // A damaged program is reported by the one the user started, and never copied.
    remover::RemovalPackage package;
    if (!remover::ReadRemovalPackage(exe, package)) {
      if (!package.SignatureNote.empty()) log.Line(package.SignatureNote);
      log.Line(remover::CorruptPackageText(exe.Path));
      if (switches.Silent) return exitcode::kDamagedPackage;
      MessageBoxA(nullptr, remover::CorruptPackageText(exe.Path).c_str(), remover::id::kErrorCaption,
                  MB_OK | MB_ICONERROR);
      return 1;
    }
    // The copy's window may come to the front as this program's would have.
    AllowSetForegroundWindow(ASFW_ANY);
    int code = 0;
    if (remover::RunFromCopy(exe, switches, code)) return code;
  }

  const std::string scriptFolder = isCopy ? handOver.OriginFolder() : AppPath();
  // The original's file goes once it has ended, after this run.
  const std::string waitingFile = isCopy ? switches.Values.at(remover::kOriginSwitch) : "";
  remover::TRemovalResult result;
  int code = 0;
  if (switches.Silent) {
    code = remover::RunSilentRemoval(exe, scriptFolder, runLog, waitingFile, result,
                                     switches.InUse);
  } else {
    ui::Application& app = ui::Application::Instance();
    app.Initialize();
    ui::Guarded([&] {
      remover::TMain& main =
          app.CreateForm<remover::TMain>(scriptFolder, runLog, waitingFile, switches.InUse);
      if (!main.PackageLoaded()) {
        code = 1;
        return;
      }
      app.CreateForm<remover::TAboutBox>();
      app.Run(main);
      result = main.Result();
    });
  }
  if (isCopy) {
    handOver.ReportResult(code);
    // What the original's running file kept of the application folder goes
    // now, and then the entry.
    if (handOver.WaitForOriginal()) remover::FinishRemoval(result);
  }
  return code;
}
