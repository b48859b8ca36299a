#include "removal_run.h"

#include <windows.h>

#include <algorithm>

#include "Deletion.h"
#include "Journal.h"
#include "MBCSUtil.h"
#include "ITools.h"
#include "TextFormat.h"
#include "UninstallEntry.h"
#include "id_enum.h"

namespace remover {

namespace {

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
  std::string kept;     // the folders left in place as the system's, quoted
  std::string refused;  // those reached through a link or named in an unusual form
  ~FinishOnExit() {
    std::string status =
        kept.empty() ? std::string(id::kDone) : Format(id::kDoneKept, kept.c_str());
    if (!refused.empty())
      status += " " + Format(id::kKeptRefused, refused.c_str());
    view.ShowFinished(status);
    if (log) log->Line(status);
    finished = true;
  }
};

// A running program's own file refuses deletion as access denied, as a file
// the rights keep does; only the first also refuses to be opened for writing,
// for sharing.
bool HeldByProgram(const std::string& path) { return HeldByAnotherProgram(WideFromAnsi(path)); }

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

// Adds folder to the status's list of what a judgement kept.
void NoteKept(TFolderJudgement judged, const std::string& folder, FinishOnExit& finish) {
  std::string* list = judged == TFolderJudgement::SystemOwned ? &finish.kept
                      : judged == TFolderJudgement::Refused   ? &finish.refused
                                                              : nullptr;
  if (list) *list += (list->empty() ? "\"" : ", \"") + folder + "\"";
}

// Deletes folder with everything in it, unless its judgement keeps it; what
// stays goes to left.
void RemoveFolder(const std::string& folder, FinishOnExit& finish,
                  std::vector<TLeftBehind>& left) {
  if (!folder.empty()) NoteKept(RemoveProductFolder(folder, &left), folder, finish);
}

// The links the setup made in the program group: one per shortcut line, the
// removal link and the web link.
std::vector<std::string> GroupLinkNames(const TRemovalScript& script) {
  std::vector<std::string> names;
  for (const std::string& line : script.Shortcuts)
    if (!line.empty()) names.push_back(ShortcutField(line, 1) + id::kLinkExtension);
  names.push_back(id::kUninstallPrefix + script.Title + id::kLinkExtension);
  names.push_back(id::kGoToPrefix + script.Title + id::kLinkExtension);
  return names;
}

// The program group and the desktop link in one pair of shell folders: each
// link by name, then the group when that left it empty. A group found empty
// is removed only where only administrators write (ownsEmptyGroup); in the
// user's own folders, which the user's registry may point anywhere, only
// when it held one of the links.
void RemoveLinks(const TRemovalScript& script, const std::vector<std::string>& groupLinks,
                 const char* programsFolder, const char* desktopFolder, bool ownsEmptyGroup,
                 FinishOnExit& finish, std::vector<TLeftBehind>& left) {
  const std::string group = Inside(SpecialFolderPath(programsFolder), script.AppGroup);
  if (!group.empty()) {
    bool held = ownsEmptyGroup;
    for (const std::string& name : groupLinks) {
      const std::string link = Inside(group, name);
      if (!link.empty() && DeleteShellLinkFile(link, &left)) held = true;
    }
    if (held) NoteKept(RemoveEmptyProductFolder(group, &left), group, finish);
  }
  if (!script.DesktopIcon.empty()) {
    const std::string link = Inside(SpecialFolderPath(desktopFolder),
                                    ShortcutField(script.DesktopIcon, 1) + id::kLinkExtension);
    if (!link.empty()) DeleteShellLinkFile(link, &left);
  }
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

  // An install into this folder that was killed part-way is taken back first:
  // what it had replaced comes back, so that what follows removes the product
  // as it was.
  const std::string target = Inside(root, script.AppFolder);
  if (!target.empty()) {
    const TLeftJournal left = RollBackLeftJournal(
        {target, root, SpecialFolderPath(id::kCommonProgramsFolder),
         SpecialFolderPath(id::kCommonDesktopFolder)});
    if (finish.log && left.Found)
      finish.log->Line(left.Refusal.empty() ? Format(id::kTookBackLeft, left.Count.Text().c_str())
                                            : left.Refusal);
  }

  std::vector<TLeftBehind> left;
  // Bad numbers in a line end the run here, before anything is deleted.
  const std::vector<std::string> groupLinks = GroupLinkNames(script);
  // All users' folders, where the setup makes the links; then the user's own,
  // where installs made before that made them.
  RemoveLinks(script, groupLinks, id::kCommonProgramsFolder, id::kCommonDesktopFolder, true,
              finish, left);
  RemoveLinks(script, groupLinks, id::kProgramsFolder, id::kDesktopFolder, false, finish, left);
  Collect(left, result, finish.log);

  const std::string installFolder = Inside(root, script.AppFolder);
  // Taken while the folder is there: its long name is part of its key's.
  if (!installFolder.empty())
    result.EntryKeys = UninstallKeyNames(script.Title, script.Titled, installFolder);
  left.clear();
  RemoveFolder(installFolder, finish, left);
  // The waiting program's own file cannot go before that program ends, and goes then.
  const auto waiting = std::remove_if(left.begin(), left.end(), [&](const TLeftBehind& one) {
    return !waitingFile.empty() && SameFile(one.Path, waitingFile);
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
  // Only the lines a setup of this script made links of, in key order.
  const int32_t count = file.ReadInteger(id::kSectionGroups, "SCount", 0);
  for (const std::string& key : file.ReadKeys(id::kSectionGroups)) {
    const int32_t n = ShortcutKeyNumber(key);
    if (n >= 0 && n < count) script.Shortcuts.push_back(file.ReadString(id::kSectionGroups, key));
  }
  return script;
}

void FinishRemoval(const TRemovalResult& result) {
  if (result.FinishLater.empty()) return;
  RemoveProductFolder(result.FinishLater);
  if (Gone(result.FinishLater)) DeleteEntries(result.EntryKeys, result.FinishLater);
}

// Every file of the product's folder, when the run may delete that folder.
std::vector<std::wstring> ProductFiles(const TRemovalScript& script,
                                       const std::string& waitingFile) {
  const std::string folder = Inside(ExpandProgramFilesMacro(script.Root), script.AppFolder);
  if (folder.empty() || JudgeProductFolder(folder) != TFolderJudgement::Deletable) return {};
  return FilesBelow(folder, waitingFile);
}

TRemovalResult RunRemoval(const TRemovalScript& script, IRemovalView& view, bool& finished,
                          TRunLog* log, const std::string& waitingFile,
                          const TInUseSwitches& inUse) {
  try {
    // One setup or removal of the product's folder at a time. A Root that
    // cannot be made full takes no lock: the run stops at it before any change.
    TRunLock lock;
    std::string folder;
    try {
      const std::string root = ExpandProgramFilesMacro(script.Root);
      folder = Inside(root, script.AppFolder);
      if (folder.empty()) folder = root;
    } catch (const std::exception&) {
    }
    while (!folder.empty() && !lock.Take(folder)) {
      const std::string busy = Format(id::kAnotherRun, script.Title.c_str());
      if (!view.RetryWhenAnotherRun(busy)) {
        if (log) log->Line(busy);
        TRemovalResult cancelled;
        cancelled.Cancelled = true;
        return cancelled;
      }
    }
    // A removal starts nothing again.
    std::vector<TProgramInUse> closed;
    if (!ClearProgramsInUse(ProductFiles(script, waitingFile), view, inUse, log, closed)) {
      TRemovalResult cancelled;
      cancelled.Cancelled = true;
      return cancelled;
    }
    FinishOnExit finish{view, finished, log, {}, {}};
    return Run(script, waitingFile, finish);
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    throw;
  }
}

}  // namespace remover
