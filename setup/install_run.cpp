#include "install_run.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <new>

#include "ElevatedStart.h"
#include "Errors.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"
#include "id_enum.h"
#include "package.h"
#include "registration.h"

namespace setup {

TRunState RunState;
std::function<int64_t(const std::string&)> FreeSpaceQuery = FreeSpaceOf;
std::function<bool(const std::string&, const char*)> ProductFolderMaker = MakeProductFolderWith;

namespace {

bool QueryFree(const char* path, int64_t& bytes) {
  ULARGE_INTEGER available{}, total{}, free{};
  // No "insert a disk" boxes while probing.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  BOOL ok = GetDiskFreeSpaceExA(path, &available, &total, &free);
  SetErrorMode(old);
  if (!ok) return false;
  bytes = available.QuadPart > uint64_t(INT64_MAX) ? INT64_MAX
                                                   : static_cast<int64_t>(available.QuadPart);
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


}  // namespace

int64_t FreeSpaceOf(const std::string& path) {
  int64_t bytes = -1;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    const char root[] = {path[0], ':', '\\', 0};
    return QueryFree(root, bytes) ? bytes : -1;
  }
  if (path.empty()) return -1;
  // A network or relative path has no drive letter to ask about: ask about the
  // path itself, or the nearest folder above it that exists.
  std::string folder = AddSlash(path);
  for (;;) {
    if (QueryFree(folder.c_str(), bytes)) return bytes;
    std::string up = DelSlash(folder);
    size_t cut = up.find_last_of('\\');
    if (cut == std::string::npos) break;
    folder = up.substr(0, cut + 1);
    if (folder.size() <= 2) break;  // "\\" of a network path: nothing left to ask
  }
  if (path[0] != '\\' && QueryFree(nullptr, bytes)) return bytes;  // relative: current folder
  return -1;
}

std::string FreeSpaceText(int64_t bytes) {
  if (bytes >= INT32_MIN && bytes <= INT32_MAX) return SizeToStr(static_cast<int32_t>(bytes));
  return std::to_string(bytes / 1073741824) + " GB";
}

void CheckNameInFolder(const std::string& name, const std::string& folder) {
  if (!IsPlainSubPath(name))
    throw EUnsafeName(Format(id::kNameLeavesFolder, name.c_str(), folder.c_str()));
}

std::vector<std::string> ProgramFilesFolders() {
  std::vector<std::string> folders;
  for (const std::string& stored : CurrentVersionFolders(
           {"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir"}, true)) {
    // The system's own values: a long name is looked up only for a short one.
    const std::string folder = ComparableFolderForm(stored, true);
    // A drive root names no Program Files folder: everything would lie in it.
    if (folder.size() > 3 && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

bool InProgramFiles(const std::string& folder) {
  std::string judged = DelSlash(folder);
  if (judged.size() == 2 && judged[1] == ':') judged += '\\';
  if (ListedAttributes(judged) == INVALID_FILE_ATTRIBUTES) {
    // Long names are known only for what exists: its parent speaks for it.
    const size_t cut = judged.find_last_of('\\');
    if (cut == std::string::npos) return false;
    judged = judged.substr(0, cut + 1);
  }
  // Without a '~' no part has a short name the system made; one set by hand
  // would only make the folder judged outside, which gives it the stricter rights.
  const std::string form = ComparableFolderForm(judged, true);
  if (form.empty()) return false;
  for (const std::string& programFiles : ProgramFilesFolders()) {
    if (form == programFiles) return true;
    if (form.size() > programFiles.size() && form[programFiles.size()] == '\\' &&
        form.compare(0, programFiles.size(), programFiles) == 0)
      return true;
  }
  return false;
}

bool MakeProductFolderWith(const std::string& folder, const char* sddl) {
  return sddl ? MakeFolderWithSddl(folder, sddl) : CreateDirectoryA(folder.c_str(), nullptr) != 0;
}

std::vector<std::wstring> FilesToReplace(const std::string& cabinetPath, const std::string& root,
                                         TJournaledFileHandler* listed) {
  std::vector<std::wstring> files;
  // Each target folder is listed once, as the extraction lists it: a fresh
  // install asks a handful of folders, not every name.
  TJournaledFileHandler own;
  TJournaledFileHandler& listing = listed ? *listed : own;
  const std::wstring base = WideFromAnsi(AddSlash(root));
  const auto look = [&](const std::wstring& name) {
    const std::wstring target = base + name;
    listing.ListExisting(target.substr(0, target.find_last_of(L'\\') + 1));
    if (listing.Existing.count(UpperAscii(target))) files.push_back(target);
  };
  // The names from the cabinet's file table in one read; the decompressor's
  // own walk for any cabinet that table does not describe whole.
  std::vector<std::wstring> names;
  if (ListStoredNames(cabinetPath, names)) {
    for (const std::wstring& name : names) look(name);
    return files;
  }
  TStreamCabinetFileHandler handler;
  TCabinetReader lister;
  lister.FileHandler = &handler;
  // Only the names: every file is skipped.
  lister.OnCopyFile = [&](TCabinetReader*, const std::wstring& name, int32_t, int16_t, int16_t,
                          int16_t, TFileCopyAction& action, INT_PTR&) {
    action = fcaSkip;
    look(name);
  };
  try {
    lister.ExtractFiles(cabinetPath, root, 0);
  } catch (const std::exception&) {
    return {};
  }
  return files;
}

void PrepareRun(TRunState& state, const std::string& appPath) {
  const std::string& unpackFolder = state.UnpackFolder;
  state.ScriptPath = ScriptPath(appPath, unpackFolder);
  state.CabinetPath = CabinetPath(appPath, unpackFolder);
  // A package installs what it carries, signed or not: the log names what lies
  // beside it, where anybody may put files.
  if (!unpackFolder.empty() && state.Log)
    for (const char* name : {id::kScriptName, id::kCabinetName, id::kDefaultBitmapName})
      if (ListedAttributes(appPath + name) != INVALID_FILE_ATTRIBUTES)
        state.Log->Line(Format(id::kBesideNotUsed, (appPath + name).c_str()));
  state.Script = std::make_unique<TSetupScript>(state.ScriptPath);
  state.Title = state.Script->Title();
  state.Finished = false;
}

void EndRun(TRunState& state) {
  state.Script.reset();
  DeleteUnpackFolder(state.UnpackFolder);
  state.UnpackFolder.clear();
}

std::wstring StoredNameKey(const std::wstring& name) {
  std::wstring key = UpperAscii(name);
  std::replace(key.begin(), key.end(), L'/', L'\\');
  return key;
}

INT_PTR TJournaledFileHandler::Open(const std::wstring& fileName, int openFlags,
                                    int permissionMode, int& error, int extra) {
  if (Journal && (openFlags & _O_CREAT)) {
    const size_t cut = fileName.find_last_of(L'\\');
    if (cut != std::wstring::npos &&
        Folders.find(std::wstring_view(fileName).substr(0, cut)) == Folders.end()) {
      Folders.insert(fileName.substr(0, cut));
      if (!Journal->MakeDirs(fileName.substr(0, cut + 1))) {
        error = static_cast<int>(GetLastError());
        return -1;
      }
      ListExisting(fileName.substr(0, cut + 1));
    }
    DWORD code = 0;
    const bool listed = Existing.erase(UpperAscii(fileName)) > 0;
    if (listed &&
        !Journal->Replace(fileName, code, true, Held ? Held->Take(fileName) : INVALID_HANDLE_VALUE) &&
        code != ERROR_FILE_NOT_FOUND) {
      error = static_cast<int>(code);
      return -1;
    }
    if (!listed || code == ERROR_FILE_NOT_FOUND) {
      // Recorded as new without asking the disk; one that is there after all
      // is moved into the backups by ClearForNew, whose record then stands.
      Journal->BeforeCreate(fileName);
    }
    const INT_PTR file =
        TStreamCabinetFileHandler::Open(fileName, openFlags, permissionMode, error, extra);
    if (file == -1) Journal->NotMade(fileName);
    return file;
  }
  return TStreamCabinetFileHandler::Open(fileName, openFlags, permissionMode, error, extra);
}

void TJournaledFileHandler::ListExisting(const std::wstring& folder) {
  if (!Listed.insert(UpperAscii(folder)).second) return;
  WIN32_FIND_DATAW d;
  HANDLE find = FindFirstFileExW((LongFullPath(folder) + L"*").c_str(), FindExInfoBasic, &d,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      Existing.insert(UpperAscii(folder + d.cFileName));
  } while (FindNextFileW(find, &d));
  FindClose(find);
}

DWORD TJournaledFileHandler::ClearForNew(const std::wstring& fileName) {
  if (!Journal) return TStreamCabinetFileHandler::ClearForNew(fileName);
  DWORD code = 0;
  if (Journal->Replace(fileName, code)) return 0;
  // A link at the name is left to the stream handler, which refuses it and says so.
  return code == ERROR_ACCESS_DENIED && IsLink(LongFullPath(fileName)) ? ERROR_ALREADY_EXISTS
                                                                         : code;
}

TInstallRun::TInstallRun(TRunState& state, IInstallView& view) : state_(state), view_(view) {
  CabinetReader1.CpuType = cptAuto;
  CabinetReader1.FileHandler = &StreamCabinetFileHandler1;
  StreamCabinetFileHandler1.Held = &heldFiles_;
  CabinetReader1.OnCopyFile = [this](TCabinetReader*, const std::wstring& fileName, int32_t size,
                                     int16_t, int16_t, int16_t, TFileCopyAction& action,
                                     INT_PTR&) { CabinetReader1CopyFile(fileName, size, action); };
}

namespace {

std::wstring DecompressingText(const std::wstring& fileName, int32_t size) {
  const size_t cut = fileName.find_last_of(L"\\:");
  const std::wstring name = cut == std::wstring::npos ? fileName : fileName.substr(cut + 1);
  return FormatWide(id::kDecompressing, name, SizeToStr(size));
}

}  // namespace

void TInstallRun::CabinetReader1CopyFile(const std::wstring& fileName, int32_t size,
                                         TFileCopyAction& action) {
  if (view_.ShowsStatus() || state_.Log) {
    pendingSize_ = -1;
    Status(DecompressingText(fileName, size));
  } else {
    pendingName_ = fileName;
    pendingSize_ = size;
  }
  view_.StepProgress();
  unpackedBytes_ += static_cast<uint32_t>(size);
  std::string ansi;
  if (!AnsiSpelling(fileName, ansi)) {
    unspelt_.insert(StoredNameKey(fileName));
    unspelt_.insert(StoredNameKey(WideFromAnsi(AnsiFromWide(fileName))));  // with its '?'
  } else if (IsRemovalProgram(ansi, state_.AppFolder)) {
    removerStored_ = true;
  }
  action = fcaDefaultCopy;
}

const std::string& TInstallRun::Step() {
  if (pendingSize_ >= 0) step_ = AnsiFromWide(DecompressingText(pendingName_, pendingSize_));
  pendingSize_ = -1;
  return step_;
}

void TInstallRun::Status(const std::string& text) {
  if (text != id::kDone) {
    step_ = text;
    pendingSize_ = -1;
  }
  view_.SetStatus(text);
  if (state_.Log) state_.Log->Line(text);
}

void TInstallRun::Status(const std::wstring& text) {
  pendingSize_ = -1;
  step_ = AnsiFromWide(text);
  view_.SetStatus(step_);
  if (state_.Log) state_.Log->Line(text);
}

void TInstallRun::Execute() {
  // The run lock goes after the take-back, by return or by error.
  struct ReleaseAtEnd {
    TRunLock& lock;
    THeldFiles& held;
    ~ReleaseAtEnd() {
      held.Clear();
      lock.Release();
    }
  } release{lock_, heldFiles_};
  // One look at the system's folders serves every judgement of the run.
  TSystemFoldersOnce systemFolders;
  try {
    try {
      Run();
    } catch (const std::bad_alloc&) {
      // Never a bare "std::bad_alloc": the step it stopped at names what was too large.
      throw EFileWriteError(Format(id::kNoMemoryDuring, Step().c_str()));
    }
  } catch (const std::exception& error) {
    // Taken back first: the error stays the log's last line, as deployment tools read it.
    RollBack();
    const auto* named = dynamic_cast<const ECabinetError*>(&error);
    if (state_.Log && named && !named->Named.empty())
      state_.Log->Line(named->Named);
    else if (state_.Log)
      state_.Log->Line(error.what());
    throw;
  } catch (...) {
    RollBack();
    throw;
  }
}

void TInstallRun::RollBack() {
  heldFiles_.Clear();
  if (!journal_) return;
  // An error before the files were all in place takes the run back; one after
  // (a link, the entry) leaves the installed product as it is.
  if (rollBackOnError_) {
    const TRollbackCount count = journal_->Rollback();
    if (state_.Log) state_.Log->Line(Format(id::kRolledBack, count.Text().c_str()));
  } else {
    journal_->Commit();
  }
  journal_.reset();
  StreamCabinetFileHandler1.Journal = nullptr;
  rollBackOnError_ = false;
}

void TInstallRun::StartJournal(const std::string& installFolder) {
  TJournalPlaces places;
  places.InstallFolder = installFolder;
  places.Root = state_.Root;
  programs_ = ShellFolderQuery(id::kProgramsFolder);
  desktop_ = DesktopFolder();
  places.Programs = programs_;
  places.Desktop = desktop_;
  places.JournalFolder = JournalFolderFor(installFolder);
  if (ListedAttributes(places.JournalFolder) != INVALID_FILE_ATTRIBUTES) {
    // The take-back deletes and restores files: none is held for it, and
    // what the folders hold is listed again afterwards.
    heldFiles_.Clear();
    StreamCabinetFileHandler1.Forget();
    Status(Format(id::kTakingBackLeft, DelSlash(installFolder).c_str()));
    const TLeftJournal left = SettleLeftJournal(places);
    // Another run into the folder still writes its journal: this one changes nothing.
    if (left.Live)
      throw EAnotherRun(Format(id::kJournalInUse, DelSlash(installFolder).c_str(),
                                   places.JournalFolder.c_str()));
    // An install taken back, a removal completed or taken back, or the refusal.
    if (state_.Log) state_.Log->Line(left.Text());
    // What could not be taken back stays for the administrator, once per folder.
    if (!left.Kept.empty())
      Status(Format(left.KeptOlder ? id::kJournalDropped : id::kJournalKept,
                    DelSlash(installFolder).c_str(), left.Kept.c_str()));
    // The take-back may have removed folders the name was judged by: asked again.
    places.JournalFolder.clear();
  }
  journal_ = std::make_unique<TJournal>(places);
  rollBackOnError_ = true;
  StreamCabinetFileHandler1.Journal = journal_.get();
}

void TInstallRun::BeforeWrite(const std::string& path) {
  DWORD code = 0;
  if (journal_ && !journal_->BeforeWrite(path, code))
    throw EFileWriteError(
        Format(id::kCannotWriteFile, path.c_str(), SystemErrorText(code).c_str()));
}

void TInstallRun::MakeFolders(const std::string& folder) {
  if (journal_)
    journal_->MakeDirs(folder);
  else
    MakeDirs(folder);
}

void TInstallRun::Run() {
  TSetupScript& script = *state_.Script;
  unpackedBytes_ = 0;
  removerStored_ = false;
  unspelt_.clear();
  notListed_.clear();
  // An empty Root is refused here, before anything is written.
  state_.Root = script.Root();
  state_.AppFolder = script.AppFolder();
  // The product's folder stays below Root; empty puts the product in Root itself.
  if (!state_.AppFolder.empty()) CheckNameInFolder(state_.AppFolder, state_.Root);
  view_.SetProgressMax(std::max<int32_t>(0, script.StoredObjects()));
  state_.MinDiskSpace = script.MinDiskSpace();
  if (script.SelAppFolder()) {
    view_.ShowFolderDialog(TFolderReason::Asked);
    // Exit closes the setup; asking again for a folder would make no sense.
    if (state_.Finished) return;
  }
  if (FreeSpaceQuery(state_.Root) < int64_t(state_.MinDiskSpace))
    view_.ShowFolderDialog(TFolderReason::TooLittleSpace);
  if (state_.Finished) return;

  view_.SetHourglass(true);
  const std::string installFolder = InstallFolder(state_.Root, state_.AppFolder);
  // One setup or removal of the folder at a time, from before anything is
  // changed or taken back.
  const std::string busy = lock_.TakeOrAsk(
      installFolder, state_.Title,
      [this](const std::string& text) { return view_.RetryWhenAnotherRun(text); });
  if (!busy.empty()) {
    view_.SetHourglass(false);
    Status(busy);
    return;
  }
  try {
    // Nothing changes while a program holds a file the upgrade replaces.
    closed_.clear();
    StreamCabinetFileHandler1.Forget();
    if (!ClearProgramsInUse(
            FilesToReplace(state_.CabinetPath, state_.Root, &StreamCabinetFileHandler1), view_,
            state_.InUse, state_.Log, closed_, &heldFiles_)) {
      view_.SetHourglass(false);
      return;
    }
    StartJournal(installFolder);
    MakeInstallFolder(installFolder);
    try {
      CabinetReader1.ExtractFiles(state_.CabinetPath, state_.Root, 0);
    } catch (...) {
      Status(id::kDone);
      throw;
    }
    Status(id::kDone);
    state_.URL = script.URL();
    if (!state_.URL.empty()) {
      Status(id::kCreatingUrl);
      try {
        WriteInternetShortcut(installFolder);
      } catch (...) {
        Status(id::kDone);
        throw;
      }
      Status(id::kDone);
    }
  } catch (...) {
    view_.SetHourglass(false);
    throw;
  }
  // The files are in place: what fails from here on is no error of the install.
  rollBackOnError_ = false;

  try {
    MakeLinks(installFolder);
  } catch (...) {
    Finish();
    throw;
  }
  // Listed where users look to remove a program whenever the product holds
  // one to start, with links or without.
  if (removerStored_) Register(installFolder);
  Finish();
}

void TInstallRun::MakeInstallFolder(const std::string& installFolder) {
  std::string folder = DelSlash(installFolder);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // a drive's root is "C:\"
  // Nothing is made through a link below Root: the extraction refuses it and names it.
  if (!state_.AppFolder.empty() && !FirstLinkBelow(state_.Root, state_.AppFolder).empty()) {
    MakeFolders(state_.Root);
    return;
  }
  const size_t cut = folder.find_last_of('\\');
  if (cut != std::string::npos) MakeFolders(folder.substr(0, cut + 1));
  const bool outside = !InProgramFiles(folder);
  // Outside Program Files a folder inherits what its parent passes on, which on
  // most data drives lets any user replace the installed removal program that
  // Apps & Features later starts elevated: made in one call with Program Files'
  // own rights instead. Inside, Program Files passes its own on.
  if (ListedAttributes(folder) == INVALID_FILE_ATTRIBUTES) {
    if (journal_) journal_->BeforeFolder(folder);
    if (ProductFolderMaker(folder, outside ? kProductFolderSddl : nullptr)) return;
  }
  // One that was there already, or came meanwhile, is not ours to change: it
  // may hold others' files. It keeps its rights, and the log says so.
  if (outside && state_.Log && ListedAttributes(folder) != INVALID_FILE_ATTRIBUTES)
    state_.Log->Line(Format(id::kFolderKeepsRights, folder.c_str()));
}

void TInstallRun::WriteInternetShortcut(const std::string& installFolder) {
  CheckNameInFolder(state_.Title + id::kUrlExtension, installFolder);
  const std::string path = WebShortcutFile(installFolder, state_.Title);
  const std::string below = state_.AppFolder.empty()
                                ? state_.Title + id::kUrlExtension
                                : AddSlash(state_.AppFolder) + state_.Title + id::kUrlExtension;
  const std::string link = FirstLinkBelow(state_.Root, below);
  // The script's name is sound; what stands in the way is on the disk.
  if (!link.empty())
    throw EFileWriteError(Format(id::kWritesThroughLink, path.c_str(), link.c_str()));
  const std::string content =
      std::string(id::kInternetShortcutHeader) + id::kInternetShortcutUrl + state_.URL;
  BeforeWrite(path);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw EFileWriteError(
        Format(id::kCannotWriteFile, path.c_str(), SystemErrorText(GetLastError()).c_str()));
  DWORD written = 0;
  BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  std::string error = ok && written == content.size() ? "" : SystemErrorText(GetLastError());
  CloseHandle(file);
  if (!error.empty())
    throw EFileWriteError(Format(id::kCannotWriteFile, path.c_str(), error.c_str()));
}

void TInstallRun::MakeLinks(const std::string& installFolder) {
  TSetupScript& script = *state_.Script;
  state_.AppGroup = script.AppGroup();
  // A negative count is no valid script: it makes no links, as 0 does.
  state_.SCount = std::max<int32_t>(0, script.SCount());
  if (state_.SCount == 0) return;
  CheckNameInFolder(state_.AppGroup, programs_);
  const std::string group = ProgramGroupFolder(state_.AppGroup, programs_);

  view_.SetProgressPosition(0);
  view_.SetProgressMax(state_.SCount);
  // Lines past the last one the script holds would make no link: the loop ends
  // there, so that no count can keep the run busy.
  const int32_t lines = std::min(state_.SCount, script.HighestShortcut() + 1);
  for (int32_t n = 0; n < lines; ++n) {
    state_.CurrentLine = script.Shortcut(n);
    MakeFolders(group);
    Status(Format(id::kCreatingLink, ShortcutField(state_.CurrentLine, 1).c_str()));
    if (!state_.CurrentLine.empty())
      MakeLink(state_.CurrentLine, group, id::kShortcutKeyPrefix + std::to_string(n));
    view_.StepProgress();
  }
  if (lines < state_.SCount) view_.SetProgressPosition(state_.SCount);
  // The removal and web links go into the group even when no line was made.
  if (lines == 0) MakeFolders(group);

  state_.CurrentLine = script.DesktopIcon();
  if (!state_.CurrentLine.empty())
    MakeLink(state_.CurrentLine, desktop_, id::kDesktopIconKey);

  const std::string uninstall = id::kUninstallPrefix + state_.Title + id::kLinkExtension;
  CheckNameInFolder(uninstall, group);
  const std::string remover = RemovalProgram(installFolder);
  BeforeWrite(AddSlash(group) + uninstall);
  CreateShellLink(AddSlash(group) + uninstall, id::kRemovePrefix + state_.Title, remover, "",
                  installFolder, remover, 0, 4, 0);

  if (!state_.URL.empty()) {
    Status(Format(id::kCreatingUrlLink, (state_.Title + id::kUrlExtension).c_str()));
    const std::string web = id::kGoToPrefix + state_.Title + id::kLinkExtension;
    CheckNameInFolder(web, group);
    BeforeWrite(AddSlash(group) + web);
    CreateShellLink(AddSlash(group) + web, id::kGoToDescription + state_.Title,
                    WebShortcutFile(installFolder, state_.Title), "", installFolder, "", 0, 4, 0);
  }
}

void TInstallRun::MakeLink(const std::string& line, const std::string& targetFolder,
                           const std::string& key) {
  const ShortcutLine shortcut = ShortcutLine::Parse(line);
  // Links are ANSI: one cannot point to a file the code page cannot spell,
  // however the script wrote its name (a stand-in '?', or UTF-8 bytes).
  std::wstring asUtf8;
  if (unspelt_.count(StoredNameKey(WideFromAnsi(shortcut.Target))) ||
      (WideFromUtf8(shortcut.Target, asUtf8) && unspelt_.count(StoredNameKey(asUtf8))))
    throw EScriptError(Format(id::kLinkTargetUnspelt, key.c_str(), shortcut.Target.c_str()));
  CheckNameInFolder(shortcut.Name + id::kLinkExtension, targetFolder);
  const ShellLinkArgs a = LinkForShortcut(shortcut, targetFolder, state_.Root);
  BeforeWrite(a.LinkFile);
  CreateShellLink(a.LinkFile, a.Description, a.Target, a.Arguments, a.WorkingFolder, a.IconFile,
                  a.IconIndex, a.ShowCommand, a.HotKey);
}

void TInstallRun::Register(const std::string& installFolder) {
  SYSTEMTIME today{};
  GetLocalTime(&today);
  notListed_ = RegisterProduct(
      UninstallEntryFor(*state_.Script, state_.Title, state_.Root, installFolder,
                        unpackedBytes_, today),
      state_.Title, state_.Script->Titled(), [this](const std::string& key) {
        if (journal_) journal_->BeforeEntry(key);
      });
}

void TInstallRun::Finish() {
  // Completed: the backups and the journal go.
  heldFiles_.Clear();
  if (journal_) journal_->Commit();
  journal_.reset();
  StreamCabinetFileHandler1.Journal = nullptr;
  rollBackOnError_ = false;
  view_.SetHourglass(false);
  Status(notListed_.empty() ? std::string(id::kDone) : notListed_);
  view_.ShowFinished();
  state_.Finished = true;
  if (!state_.InUse.NoRestartApplications) RestartPrograms(closed_, state_.Log);
  closed_.clear();
}

}  // namespace setup
