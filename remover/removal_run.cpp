#include "removal_run.h"

#include <windows.h>

#include <algorithm>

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

bool Gone(const std::string& path) { return ListedAttributes(path) == INVALID_FILE_ATTRIBUTES; }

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

// A running program's own file refuses deletion as access denied, as a file
// the rights keep does; only the first also refuses to be opened for writing,
// for sharing.
bool HeldByProgram(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

// Why something stayed, in a few words.
TLeftItem Explain(const TLeftBehind& left) {
  TLeftItem item{left.Path, "", false};
  if (left.Path.find('?') != std::string::npos) {
    // The ANSI functions list such a name with "?" in place of what the code
    // page lacks, and no name with "?" can be opened or deleted.
    item.Reason = id::kLeftUnspellable;
  } else if (IsLink(left.Path)) {
    item.Reason = id::kLeftLink;
  } else if (left.Error == ERROR_SHARING_VIOLATION || left.Error == ERROR_LOCK_VIOLATION ||
             left.Error == ERROR_USER_MAPPED_FILE ||
             (left.Error == ERROR_ACCESS_DENIED && HeldByProgram(left.Path))) {
    item.Reason = id::kLeftInUse;
    item.InUse = true;
  } else if (left.Error == ERROR_ACCESS_DENIED) {
    item.Reason = id::kLeftAccessDenied;
  } else {
    item.Reason = SystemErrorText(left.Error);
  }
  return item;
}

// Deletes folder with everything in it, unless it belongs to the system; what
// stays goes to left.
void RemoveFolder(const std::string& folder, FinishOnExit& finish,
                  std::vector<TLeftBehind>& left) {
  if (folder.empty() || !FolderExists(folder)) return;
  if (!RemoveProductFolder(folder, &left))
    finish.kept += (finish.kept.empty() ? "\"" : ", \"") + folder + "\"";
}

// Names each thing that stayed in the log and adds it to the result.
void Collect(const std::vector<TLeftBehind>& left, TRemovalResult& result, TRunLog* log) {
  for (const TLeftBehind& one : left) {
    TLeftItem item = Explain(one);
    if (log) log->Line(Format(id::kNotRemoved, item.Path.c_str(), item.Reason.c_str()));
    result.Left.push_back(std::move(item));
  }
}

// Of the entries the keys name, those that name this folder.
void DeleteEntries(const std::vector<std::string>& keys, const std::string& folder) {
  for (const std::string& key : keys) DeleteUninstallEntry(key, folder);
}

TRemovalResult Run(const TRemovalScript& script, const std::string& waitingFile,
                   FinishOnExit& finish) {
  TRemovalResult result;
  // Resolved step by step, so that an error in one step leaves the later ones undone.
  const std::string root = ExpandProgramFilesMacro(script.Root);

  std::vector<TLeftBehind> left;
  RemoveFolder(Inside(SpecialFolderPath("Programs"), script.AppGroup), finish, left);

  if (!script.DesktopIcon.empty()) {
    const std::string link =
        Inside(SpecialFolderPath("Desktop"), ShortcutField(script.DesktopIcon, 1) + ".lnk");
    if (!link.empty() && !DeleteFileA(link.c_str())) {
      const DWORD error = GetLastError();
      if (!Gone(link)) left.push_back({link, error});
    }
  }
  Collect(left, result, finish.log);

  const std::string installFolder = Inside(root, script.AppFolder);
  // Taken while the folder is there: its long name is part of its key's.
  if (!installFolder.empty())
    result.EntryKeys = UninstallKeyNames(script.Title, script.Titled, installFolder);
  left.clear();
  RemoveFolder(installFolder, finish, left);
  // The waiting program's own file cannot go before that program ends, and goes then.
  const auto waiting = std::remove_if(left.begin(), left.end(), [&](const TLeftBehind& one) {
    return !waitingFile.empty() && SameFolder(one.Path, waitingFile);
  });
  const bool waits = waiting != left.end();
  left.erase(waiting, left.end());
  Collect(left, result, finish.log);

  // The entry stays while anything of the folder does: it still lists, and
  // removes, what is left.
  if (!installFolder.empty()) {
    if (Gone(installFolder))
      DeleteEntries(result.EntryKeys, installFolder);
    else if (waits && left.empty())
      result.FinishLater = installFolder;
  }

  finish.view.ShowProgressComplete();
  return result;
}

}  // namespace

TRemovalScript ReadRemovalScript(const TScriptFile& file, const std::string& defaultTitle) {
  TRemovalScript script;
  script.Title = file.ReadString(id::kSectionSetup, "Title", defaultTitle);
  script.Titled = file.HasKey(id::kSectionSetup, "Title");
  script.Publisher = file.ReadString(id::kSectionSetup, "Publisher", "");
  script.Root = file.ReadString(id::kSectionSetup, "Root", id::kDefaultRoot);
  script.AppFolder = file.ReadString(id::kSectionSetup, "AppFolder", script.Title);
  script.AppGroup = file.ReadString(id::kSectionGroups, "AppGroup", script.Title);
  script.DesktopIcon = file.ReadString(id::kSectionGroups, "DesktopIcon", "");
  return script;
}

bool RemoveProductFolder(const std::string& folder, std::vector<TLeftBehind>* left) {
  if (HoldsSystemFolder(folder)) return false;
  DeleteTree(folder, true, true, true, nullptr, 0, left);
  return true;
}

void FinishRemoval(const TRemovalResult& result) {
  if (result.FinishLater.empty()) return;
  RemoveProductFolder(result.FinishLater);
  if (Gone(result.FinishLater)) DeleteEntries(result.EntryKeys, result.FinishLater);
}

TRemovalResult RunRemoval(const TRemovalScript& script, IRemovalView& view, bool& finished,
                          TRunLog* log, const std::string& waitingFile) {
  try {
    FinishOnExit finish{view, finished, log, {}};
    return Run(script, waitingFile, finish);
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    throw;
  }
}

}  // namespace remover
