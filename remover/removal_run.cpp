#include "removal_run.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "Deletion.h"
#include "Errors.h"
#include "Journal.h"
#include "MBCSUtil.h"
#include "ITools.h"
#include "TextFormat.h"
#include "UninstallEntry.h"
#include "id_enum.h"

namespace remover {

std::function<void(const std::string& step, const std::string& path)> RemovalStepHook;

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
  std::string takenBack;  // what could not be deleted, and why: nothing was
  ~FinishOnExit() {
    std::string status = !takenBack.empty() ? Format(id::kNothingRemoved, takenBack.c_str())
                         : kept.empty()     ? std::string(id::kDone)
                                            : Format(id::kDoneKept, kept.c_str());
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
  if (left.Path.find('?') != std::string::npos &&
      (left.Error == ERROR_INVALID_NAME || left.Error == ERROR_FILE_NOT_FOUND ||
       left.Error == ERROR_PATH_NOT_FOUND)) {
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

void Step(const char* step, const std::string& path) {
  if (RemovalStepHook) RemovalStepHook(step, path);
}

// The deletions of one run, each a move into the journal's backups. The
// first that cannot be made stops the run: failed names it.
struct TDeletions {
  TJournal& journal;
  FinishOnExit& finish;
  TLeftBehind failed;
  bool ok = true;

  // The shell link file at path, when it is one (DeleteShellLinkFile's rule);
  // true when it went aside.
  bool MoveLink(const std::string& path) {
    if (!ok || path.empty()) return false;
    std::vector<TLeftBehind> refused;
    THandle link(OpenShellLinkFile(path, &refused));
    if (!refused.empty()) return Fail(refused.front());
    if (!link.ok()) return false;
    Step("link", path);
    DWORD error = 0;
    if (!journal.MoveAside(link.get(), path, error)) return Fail({path, error});
    return true;
  }
  bool Fail(const TLeftBehind& what) {
    failed = what;
    ok = false;
    return false;
  }
};

// The program group and the desktop link in one pair of shell folders: each
// link by name, then the group when that left it empty. A group found empty
// is removed only where only administrators write (ownsEmptyGroup); in the
// user's own folders, which the user's registry may point anywhere, only
// when it held one of the links.
void RemoveLinks(const TRemovalScript& script, const std::vector<std::string>& groupLinks,
                 const char* programsFolder, const char* desktopFolder, bool ownsEmptyGroup,
                 TDeletions& deletions) {
  const std::string group = Inside(SpecialFolderPath(programsFolder), script.AppGroup);
  if (!group.empty()) {
    bool held = ownsEmptyGroup;
    for (const std::string& name : groupLinks)
      if (deletions.MoveLink(Inside(group, name))) held = true;
    if (!deletions.ok) return;
    if (held) {
      const TFolderJudgement judged = JudgeProductFolder(group);
      NoteKept(judged, group, deletions.finish);
      if (judged == TFolderJudgement::Deletable) deletions.journal.RemoveAtEnd(group);
    }
  }
  if (!script.DesktopIcon.empty())
    deletions.MoveLink(Inside(SpecialFolderPath(desktopFolder),
                              ShortcutField(script.DesktopIcon, 1) + id::kLinkExtension));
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
void DeleteEntries(const std::vector<std::string>& keys, const std::string& folder,
                   TJournal* journal = nullptr) {
  for (const std::string& key : keys) {
    TUninstallEntry entry;
    if (!ReadUninstallEntry(key, entry) || !SameFolder(entry.InstallLocation, folder)) continue;
    if (journal) journal->BeforeEntry(key);
    Step("entry", key);
    DeleteUninstallEntry(key, folder);
  }
}

// What the journal is kept under: the application folder, else the group,
// else the desktop link, whichever the script names.
std::string JournalKey(const TRemovalScript& script, const std::string& installFolder) {
  if (!installFolder.empty()) return installFolder;
  const std::string group = Inside(SpecialFolderPath(id::kCommonProgramsFolder), script.AppGroup);
  if (!group.empty()) return group;
  return Inside(SpecialFolderPath(id::kCommonDesktopFolder), script.Title);
}

// A run into this folder that did not end (an install, or a removal) is
// completed or taken back first, so that what follows removes the product as
// it is; what cannot be is kept for the administrator.
void SettleLeftJournal(const TJournalPlaces& places, TRunLog* log) {
  if (ListedAttributes(JournalFolderFor(places.InstallFolder)) == INVALID_FILE_ATTRIBUTES) return;
  const TLeftJournal left = SettleLeftJournal(places);
  if (left.Live)
    throw EAnotherRun(Format(id::kJournalInUse, DelSlash(places.InstallFolder).c_str()));
  if (log && left.Found) log->Line(left.Text());
  if (log && !left.Kept.empty()) log->Line(Format(id::kJournalKept, left.Kept.c_str()));
}

TRemovalResult Run(const TRemovalScript& script, const std::string& waitingFile,
                   FinishOnExit& finish) {
  TRemovalResult result;
  // Resolved step by step, so that an error in one step leaves the later ones undone.
  const std::string root = ExpandProgramFilesMacro(script.Root);
  const std::string installFolder = Inside(root, script.AppFolder);
  TJournalPlaces places{JournalKey(script, installFolder), root,
                        SpecialFolderPath(id::kCommonProgramsFolder),
                        SpecialFolderPath(id::kCommonDesktopFolder),
                        SpecialFolderPath(id::kProgramsFolder),
                        SpecialFolderPath(id::kDesktopFolder)};
  if (places.InstallFolder.empty()) {
    finish.view.ShowProgressComplete();
    return result;
  }
  SettleLeftJournal(places, finish.log);

  // Bad numbers in a line end the run here, before anything is deleted.
  const std::vector<std::string> groupLinks = GroupLinkNames(script);
  // Taken while the folder is there: its long name is part of its key's.
  if (!installFolder.empty())
    result.EntryKeys = UninstallKeyNames(script.Title, script.Titled, installFolder);
  // The waiting program's own file cannot go before that program ends, and goes then.
  // Named as the system names it, whatever name the program was started by.
  std::string waitingName;
  if (!waitingFile.empty()) {
    THandle waiting(CreateFileA(waitingFile.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (waiting.ok()) waitingName = FinalPathOf(waiting.get());
  }

  TJournal journal(places, TJournalKind::Removal);
  TDeletions deletions{journal, finish, {}};
  bool waits = false;
  try {
    // All users' folders, where the setup makes the links; then the user's own,
    // where installs made before that made them.
    RemoveLinks(script, groupLinks, id::kCommonProgramsFolder, id::kCommonDesktopFolder, true,
                deletions);
    if (deletions.ok)
      RemoveLinks(script, groupLinks, id::kProgramsFolder, id::kDesktopFolder, false, deletions);
    if (deletions.ok && !installFolder.empty()) {
      const TFolderJudgement judged = JudgeProductFolder(installFolder);
      NoteKept(judged, installFolder, finish);
      TLeftBehind failed;
      if (judged == TFolderJudgement::Deletable &&
          !journal.MoveTreeAside(installFolder, waitingName, waits, failed,
                                 [](const std::string& path) {
                                   // A folder moved whole ends in a backslash.
                                   if (!path.empty() && path.back() == '\\')
                                     Step("folder", DelSlash(path));
                                   else
                                     Step("file", path);
                                 }))
        deletions.Fail(failed);
      // The entry goes with the last of the folder: now, or once the waiting
      // program has ended (FinishRemoval).
      if (deletions.ok &&
          (judged == TFolderJudgement::Deletable || judged == TFolderJudgement::Missing)) {
        if (waits)
          result.FinishLater = installFolder;
        else
          DeleteEntries(result.EntryKeys, installFolder, &journal);
      }
    }
    if (deletions.ok) {
      Step("end", "");
      TLeftBehind held;
      if (!journal.AllAside(held)) deletions.Fail(held);
    }
  } catch (const std::exception&) {
    const TRollbackCount count = journal.Rollback();
    if (finish.log) finish.log->Line(Format(id::kTookBackRemoval, count.Text().c_str()));
    throw;
  }
  if (!deletions.ok) {
    // One thing could not be deleted: everything goes back where it was.
    Collect({deletions.failed}, result, finish.log);
    const TRollbackCount count = journal.Rollback();
    if (finish.log) finish.log->Line(Format(id::kTookBackRemoval, count.Text().c_str()));
    finish.takenBack = result.Left.front().Path + "\" (" + result.Left.front().Reason;
    result.FinishLater.clear();
    return result;
  }
  Step("commit", "");
  journal.Commit();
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
    // One look at the system's folders serves every judgement of the run.
    TSystemFoldersOnce systemFolders;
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
    const std::string busy =
        folder.empty() ? ""
                       : lock.TakeOrAsk(folder, script.Title, [&](const std::string& text) {
                           return view.RetryWhenAnotherRun(text);
                         });
    if (!busy.empty()) {
      if (log) log->Line(busy);
      TRemovalResult cancelled;
      cancelled.Cancelled = true;
      return cancelled;
    }
    // A removal starts nothing again.
    std::vector<TProgramInUse> closed;
    if (!ClearProgramsInUse(ProductFiles(script, waitingFile), view, inUse, log, closed)) {
      TRemovalResult cancelled;
      cancelled.Cancelled = true;
      return cancelled;
    }
    FinishOnExit finish{view, finished, log, {}, {}, {}};
    return Run(script, waitingFile, finish);
  } catch (const std::exception& error) {
    if (log) log->Line(error.what());
    throw;
  }
}

}  // namespace remover
