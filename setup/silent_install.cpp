#include "silent_install.h"

#include "Errors.h"
#include "ExitCodes.h"
#include "TextFormat.h"
#include "id_enum.h"
#include "package.h"

namespace setup {

// Never returns normally. The free space is queried anew for the message.
void TSilentInstallView::ShowFolderDialog(TFolderReason why) {
  if (why == TFolderReason::Asked) throw ENoRoom(id::kSilentAsksFolder);
  throw ENoRoom(Format(id::kSilentNoRoom, state_.Root.c_str(),
                       FreeSpaceText(state_.MinDiskSpace).c_str(),
                       FreeSpaceText(FreeSpaceQuery(state_.Root)).c_str()));
}

bool TSilentInstallView::RetryWhenAnotherRun(const std::string& text) {
  throw EAnotherRun(text);
}

int ExitCodeFor(const std::exception& error) {
  // The most particular kinds first: a file in use is also a cabinet error.
  if (dynamic_cast<const EFileInUse*>(&error) || dynamic_cast<const EProgramsInUse*>(&error))
    return exitcode::kFileInUse;
  if (dynamic_cast<const ENoRoom*>(&error)) return exitcode::kNoRoom;
  if (dynamic_cast<const EAnotherRun*>(&error)) return exitcode::kAnotherRun;
  if (dynamic_cast<const ECabinetError*>(&error) || dynamic_cast<const EApiError*>(&error) ||
      dynamic_cast<const EFileWriteError*>(&error))
    return exitcode::kExtraction;
  if (dynamic_cast<const EScriptError*>(&error) || dynamic_cast<const EUnsafeName*>(&error) ||
      dynamic_cast<const EConvertError*>(&error))
    return exitcode::kScript;
  if (dynamic_cast<const EPackageError*>(&error)) return exitcode::kUnpacking;
  return exitcode::kOtherError;
}

int RunSilentInstall(TRunState& state, const THeldFile& exe, const std::string& appPath,
                     const std::string& tempParent) {
  const TUnpackOutcome outcome = UnpackPackage(exe, appPath, tempParent);
  if (state.Log)
    for (const std::string& note : outcome.Notes) state.Log->Line(note);
  if (outcome.Result != TUnpackResult::Ready) {
    if (state.Log) state.Log->Line(outcome.Message);
    // A refused package leaves no unpack folder behind.
    return outcome.Result == TUnpackResult::FatalBox ? exitcode::kDamagedPackage
                                                     : exitcode::kUnpacking;
  }
  state.UnpackFolder = outcome.UnpackFolder;
  int code = exitcode::kDone;
  try {
    PrepareRun(state, appPath);
    TSilentInstallView view(state);
    TInstallRun run(state, view);
    run.Execute();
  } catch (const std::exception& error) {
    code = ExitCodeFor(error);
  } catch (...) {
    code = exitcode::kOtherError;
  }
  EndRun(state);
  return code;
}

}  // namespace setup
