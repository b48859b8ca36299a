#include "silent_removal.h"

#include "Errors.h"
#include "ExitCodes.h"
#include "removal_start.h"

namespace remover {

bool TSilentRemovalView::RetryWhenAnotherRun(const std::string& text) {
  throw EAnotherRun(text);
}

int ExitCodeFor(const std::exception& error) {
  // A removal script's bad number (the desktop link's line) is the one error
  // the script can cause; the rest come from the system.
  if (dynamic_cast<const EConvertError*>(&error)) return exitcode::kScript;
  if (dynamic_cast<const EAnotherRun*>(&error)) return exitcode::kAnotherRun;
  if (dynamic_cast<const EProgramsInUse*>(&error)) return exitcode::kFileInUse;
  return exitcode::kOtherError;
}

int ExitCodeFor(const TRemovalResult& result) {
  if (result.Left.empty()) return exitcode::kDone;
  for (const TLeftItem& item : result.Left)
    if (item.InUse) return exitcode::kFileInUse;
  return exitcode::kNotRemoved;
}

int RunSilentRemoval(const THeldFile& exe, const std::string& scriptFolder, TRunLog* log,
                     const std::string& waitingFile, TRemovalResult& result,
                     const TInUseSwitches& inUse) {
  TRemovalStart start;
  try {
    const bool started = StartRemoval(exe, scriptFolder, start);
    if (log && !start.Package.SignatureNote.empty()) log->Line(start.Package.SignatureNote);
    if (!started) {
      if (log) log->Line(CorruptPackageText(exe.Path));
      return exitcode::kDamagedPackage;
    }
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    return exitcode::kOtherError;
  }
  try {
    TSilentRemovalView view(inUse);
    bool finished = false;
    result = RunRemoval(start.Script, view, finished, log, waitingFile, inUse);
    return ExitCodeFor(result);
  } catch (const std::exception& error) {
    return ExitCodeFor(error);  // the run has logged it
  } catch (...) {
    return exitcode::kOtherError;
  }
}

}  // namespace remover
