#include "silent_removal.h"

#include "Errors.h"
#include "ExitCodes.h"
#include "removal_start.h"

namespace remover {

int ExitCodeFor(const std::exception& error) {
  // A removal script's bad number (the desktop link's line) is the one error
  // the script can cause; the rest come from the system.
  if (dynamic_cast<const EConvertError*>(&error)) return exitcode::kScript;
  return exitcode::kOtherError;
}

int RunSilentRemoval(const std::string& exePath, const std::string& scriptFolder, TRunLog* log,
                     std::string& removedFolder) {
  TRemovalStart start;
  try {
    if (!StartRemoval(exePath, scriptFolder, start)) {
      if (log) log->Line(CorruptPackageText(exePath));
      return exitcode::kDamagedPackage;
    }
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    return exitcode::kOtherError;
  }
  try {
    TSilentRemovalView view;
    bool finished = false;
    removedFolder = RunRemoval(start.Script, view, finished, log);
    return exitcode::kDone;
  } catch (const std::exception& error) {
    return ExitCodeFor(error);  // the run has logged it
  } catch (...) {
    return exitcode::kOtherError;
  }
}

}  // namespace remover
