#include "removal_run.h"

#include <windows.h>

#include "ITools.h"
#include "TextFormat.h"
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
  std::string kept;  // the folders left in place as the system's, quoted
  ~FinishOnExit() {
    view.ShowFinished(kept.empty() ? std::string(id::kDone) : Format(id::kDoneKept, kept.c_str()));
    finished = true;
  }
};

// Deletes folder with everything in it, unless it belongs to the system.
void RemoveFolder(const std::string& folder, FinishOnExit& finish) {
  if (folder.empty() || !FolderExists(folder)) return;
  if (HoldsSystemFolder(folder)) {
    finish.kept += (finish.kept.empty() ? "\"" : ", \"") + folder + "\"";
    return;
  }
  DeleteTree(folder, true, true, true);
}

}  // namespace

void RunRemoval(const TScriptFile& script, const std::string& title, IRemovalView& view,
                bool& finished) {
  FinishOnExit finish{view, finished, {}};
  // Resolved step by step, so that an error in one step leaves the later ones undone.
  const std::string root =
      ExpandProgramFilesMacro(script.ReadString(id::kSectionSetup, "Root", id::kDefaultRoot));
  const std::string appFolder = script.ReadString(id::kSectionSetup, "AppFolder", title);
  const std::string appGroup = script.ReadString(id::kSectionGroups, "AppGroup", title);

  RemoveFolder(Inside(SpecialFolderPath("Programs"), appGroup), finish);

  const std::string desktopIcon = script.ReadString(id::kSectionGroups, "DesktopIcon", "");
  if (!desktopIcon.empty()) {
    const std::string link =
        Inside(SpecialFolderPath("Desktop"), ShortcutField(desktopIcon, 1) + ".lnk");
    if (!link.empty()) DeleteFileA(link.c_str());
  }

  RemoveFolder(Inside(root, appFolder), finish);

  view.ShowProgressComplete();
}

}  // namespace remover
