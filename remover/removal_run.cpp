#include "removal_run.h"

#include <windows.h>

#include "ITools.h"
#include "TextFormat.h"
#include "UninstallEntry.h"
#include "id_enum.h"

namespace remover {

namespace {

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// base + name when name stays inside base; empty otherwise, so the step is skipped
// rather than deleting the shell folder, the root or anything outside them.
std::string Inside(const std::string& base, const std::string& name) {
  if (base.empty() || !IsPlainSubPath(name)) return "";
  return AddSlash(base) + name;
}

// Runs the finishing step when the run ends, by return or by error.
struct FinishOnExit {
  IRemovalView& view;
  bool& finished;
  TRunLog* log;
  std::string kept;  // the folders left in place as the system's, quoted
  ~FinishOnExit() {
    const std::string status =
        kept.empty() ? std::string(id::kDone) : Format(id::kDoneKept, kept.c_str());
    view.ShowFinished(status);
    if (log) log->Line(status);
    finished = true;
  }
};

// Deletes folder with everything in it, unless it belongs to the system. True
// when it was there to delete.
bool RemoveFolder(const std::string& folder, FinishOnExit& finish) {
  if (folder.empty() || !FolderExists(folder)) return false;
  if (!RemoveProductFolder(folder)) {
    finish.kept += (finish.kept.empty() ? "\"" : ", \"") + folder + "\"";
    return false;
  }
  return true;
}

std::string Run(const TRemovalScript& script, FinishOnExit& finish) {
  // Resolved step by step, so that an error in one step leaves the later ones undone.
  const std::string root = ExpandProgramFilesMacro(script.Root);

  RemoveFolder(Inside(SpecialFolderPath("Programs"), script.AppGroup), finish);

  if (!script.DesktopIcon.empty()) {
    const std::string link =
        Inside(SpecialFolderPath("Desktop"), ShortcutField(script.DesktopIcon, 1) + ".lnk");
    if (!link.empty()) DeleteFileA(link.c_str());
  }

  const std::string installFolder = Inside(root, script.AppFolder);
  const bool removed = RemoveFolder(installFolder, finish);

  // The entry the setup made in Apps & Features: only the one that names this
  // folder, so another product of the same title keeps its own.
  if (!installFolder.empty()) DeleteUninstallEntry(UninstallKeyName(script.Title), installFolder);

  finish.view.ShowProgressComplete();
  return removed ? installFolder : "";
}

}  // namespace

TRemovalScript ReadRemovalScript(const TScriptFile& file, const std::string& defaultTitle) {
  TRemovalScript script;
  script.Title = file.ReadString(id::kSectionSetup, "Title", defaultTitle);
  script.Publisher = file.ReadString(id::kSectionSetup, "Publisher", "");
  script.Root = file.ReadString(id::kSectionSetup, "Root", id::kDefaultRoot);
  script.AppFolder = file.ReadString(id::kSectionSetup, "AppFolder", script.Title);
  script.AppGroup = file.ReadString(id::kSectionGroups, "AppGroup", script.Title);
  script.DesktopIcon = file.ReadString(id::kSectionGroups, "DesktopIcon", "");
  return script;
}

bool RemoveProductFolder(const std::string& folder) {
  if (HoldsSystemFolder(folder)) return false;
  DeleteTree(folder, true, true, true);
  return true;
}

std::string RunRemoval(const TRemovalScript& script, IRemovalView& view, bool& finished,
                       TRunLog* log) {
  try {
    FinishOnExit finish{view, finished, log, {}};
    return Run(script, finish);
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    throw;
  }
}

}  // namespace remover
