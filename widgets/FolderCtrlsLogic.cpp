/*
 * Keeps a drive list and a folder list in step, using the process current directory to resolve
 * paths. A chosen drive runs from ChooseItem through SelectDrive to the linked list's SwitchDrive.
 * A typed path or opened row runs through OpenFolder, which splits it, changes the drive if needed
 * and ends in EnterFolder, where the rows are refilled before anyone is notified. The two logic
 * objects point at each other; SetDirList sets and clears both ends, and either destructor breaks
 * the link.
 */
#include "ElevatedStart.h"
#include "FolderCtrlsLogic.h"

#include <dbt.h>
#include <winnetwk.h>

#include <algorithm>

#include "MBCSUtil.h"

namespace {

// Index of the first backslash at or after from, stepping over double-byte characters.
size_t FindBackslash(const std::string& s, size_t from) {
  // A trail byte can have the same value as a backslash, so from must be the start of a character
  // and the walk goes by whole characters.
  for (size_t i = from; i < s.size(); i += MbcsCharLength(s, i))
    if (s[i] == '\\') return i;
  return std::string::npos;
}

// True when the last character (not a trail byte) is a backslash.
bool EndsInBackslash(const std::string& s) {
  // Walks from the front because the last byte alone does not tell whether it is a character or
  // the second half of one.
  size_t i = 0, last = std::string::npos;
  for (; i < s.size(); i += MbcsCharLength(s, i)) last = i;
  return last != std::string::npos && s[last] == '\\';
}

// Changes ASCII letters alone; 0, which stands for no drive, passes through unchanged.
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The case of the drive letter decides the case of the whole text: 'c' gives "data", 'C' gives
// "DATA".
std::string CaseLike(std::string text, char letter) {
  if (text.empty()) return text;
  // Locale rules, as file names are cased.
  if (static_cast<unsigned char>(letter) >= 97)
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  else
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

void ChangeDirectoryOrRaise(const std::string& folder) {
  if (!SetCurrentDirectoryA(folder.c_str())) {
    // The code is read before the message is built, since later system calls could overwrite it.
    DWORD code = GetLastError();
    throw EInOutError(SystemErrorText(code), code);
  }
}

// False for a folder and also for a name that does not exist, so SplitFolderPath tries to enter a
// missing name and raises.
bool IsExistingFile(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---------------------------------------------------------------- path helpers

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder adds no backslash, which keeps the name relative instead of moving it to the
  // root.
  if (!folder.empty() && !EndsInBackslash(folder)) return folder + "\\" + name;
  return folder + name;
}

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

char DriveLetterOf(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') ? path[0] : 0;
}

std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = FindBackslash(path, 2);
    // A path with a server but no share, or nothing after the share, is returned whole.
    if (server == std::string::npos) return path;
    size_t share = FindBackslash(path, server + 1);
    return share == std::string::npos ? path : path.substr(0, share);
  }
  return "";
}

// Empty when the path ends in a separator: "c:\a\b" gives "b", but "c:\a\" and "c:" give "".
std::string LastPathComponent(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); i += MbcsCharLength(path, i))
    if (path[i] == '\\' || path[i] == ':') start = i + 1;
  return path.substr(start);
}

int FolderDepth(const std::string& path) {
  std::string p = path;
  if (!p.empty() && !EndsInBackslash(p)) p += "\\";
  int count = 0;
  for (size_t i = FindBackslash(p, 0); i != std::string::npos; i = FindBackslash(p, i + 1)) ++count;
  // Takes off the two leading backslashes and the one between server and share, so "\\srv\share\X"
  // has depth 5 - 3 = 2, the same as "C:\X".
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') count -= 3;
  return count;
}

std::string VolumeLabelText(char letter) {
  // Without this a drive with no disc in it could bring up a system error box.
  TCriticalErrorsOff quiet;
  char label[260] = {0};
  std::string root = DriveRoot(letter);
  if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                             0))
    return "";
  return CaseLike(label, letter);
}

std::string NetworkNameText(char letter) {
  std::string local(1, UpperLetter(letter));
  local += ":";
  char remote[260] = {0};
  DWORD size = sizeof remote;
  // mpr is no known system library: loaded from System32, never from beside the program.
  using WNetGetConnectionFn = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  // Looked up on the first call and kept for the life of the process; null if the library or the
  // function is not found.
  static const auto getConnection = [] {
    HMODULE mpr = LoadSystemLibrary("mpr.dll");
    return mpr ? reinterpret_cast<WNetGetConnectionFn>(
                     reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")))
               : nullptr;
  }();
  // On failure, including a remote name too long for the buffer, the volume label is used instead.
  if (getConnection && getConnection(local.c_str(), remote, &size) == NO_ERROR)
    return CaseLike(remote, letter);
  return VolumeLabelText(letter);
}

int DriveItemHeight(int lineHeight) { return std::max(lineHeight + 2, 16); }
int FolderItemHeight(int lineHeight) { return std::max(lineHeight, 16); }

std::string ProcessCurrentDirectory() {
  // The first call counts the terminator and a successful second one does not, so got < need means
  // success. If the directory became longer between the calls, the result is empty.
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  std::string dir(need, '\0');
  DWORD got = GetCurrentDirectoryA(need, dir.data());
  dir.resize(got < need ? got : 0);
  return dir;
}

// Works by really entering the folders. "C:\A\B" becomes drive C and folder "\A"; if B is a file
// there, it is the FileName, otherwise B is entered and the folder becomes "\A\B".
TSplitFolder SplitFolderPath(const std::string& text) {
  TSplitFolder out;
  const std::string saved = ProcessCurrentDirectory();
  std::string folder = text;
  std::string drive = DrivePart(folder);
  if (!drive.empty())
    folder.erase(0, drive.size());
  else
    drive = DrivePart(saved);
  out.DriveLetter = DriveLetterOf(drive);

  // Puts the directory back on a raise as well as on return; saved is declared earlier and so
  // outlives this object.
  struct Restore {
    const std::string& dir;
    ~Restore() { SetCurrentDirectoryA(dir.c_str()); }
  } restore{saved};

  // A bare "C:" selects the directory remembered for that drive, which a relative text such as
  // "C:sub" starts from.
  SetCurrentDirectoryA(drive.c_str());
  std::string name = LastPathComponent(folder);
  // The name follows a single leading character, as in "\B", so the folder is the root and its
  // backslash must stay.
  if (folder.size() == name.size() + 1) {
    folder.assign(1, '\\');
  } else if (folder.size() > name.size()) {
    folder.resize(folder.size() - name.size() - 1);
  } else {
    // No separator in the text: the drive's own current directory is the folder. With C: at
    // "C:\Work", "C:sub" starts from "\Work".
    std::string here = ProcessCurrentDirectory();
    folder = here.substr(std::min(DrivePart(here).size(), here.size()));
    if (folder.empty()) folder.assign(1, '\\');
  }
  if (!folder.empty()) ChangeDirectoryOrRaise(folder);
  // The name is tested relative to the folder just entered, so this must follow the change above.
  // Wildcards and existing files stay behind as the FileName.
  if (!name.empty() && name.find_first_of("*?") == std::string::npos && !IsExistingFile(name)) {
    ChangeDirectoryOrRaise(name);
    folder = folder == "\\" ? "\\" + name : folder + "\\" + name;
    name.clear();
  }
  out.FileName = name;
  // A network share has no drive letter to carry it, so its "\\srv\share" part goes back into the
  // folder.
  if (out.DriveLetter == 0) folder = drive + folder;
  out.Folder = folder;
  return out;
}

// Inserts into the list without clearing it, so a list that already has names must be in the same
// sorted order. A folder that cannot be searched adds nothing.
void CollectSubfolders(const std::string& folder, std::vector<std::string>& list) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD a = found.dwFileAttributes;
    // The directory + system filter: entries with attributes outside it never show.
    if (a & FILE_ATTRIBUTE_HIDDEN) continue;
    // continue in a do-while still evaluates the condition, so a skipped entry moves the search
    // on.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    auto less = [](const std::string& x, const std::string& y) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), -1, y.c_str(), -1) ==
             CSTR_LESS_THAN;
    };
    auto at = std::lower_bound(list.begin(), list.end(), name, less);
    if (at != list.end() && !less(name, *at)) continue;  // a duplicate
    list.insert(at, name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// "C:\A\B" gives "C:\" and "A" as ancestors and "B" as current. "\\srv\share\X" gives
// "\\srv\share\" and "X", because the share is one row and must not be cut at its inner
// backslashes.
std::vector<TFolderRow> PathRows(const std::string& currentFolder) {
  std::vector<TFolderRow> rows;
  const std::string root = DrivePart(currentFolder) + "\\";
  std::string rest;
  bool firstGetsSlash;
  if (root.size() >= 2 && root[1] == '\\') {
    rest = root.size() < currentFolder.size() ? currentFolder.substr(root.size()) : "";
    rows.push_back({root, rest.empty() ? ikCurrent : ikAncestor});
    firstGetsSlash = false;
  } else {
    rest = currentFolder;
    firstGetsSlash = true;
  }
  if (!rest.empty()) {
    // A rest that ends in a backslash, such as "C:\", is the root itself and stays one current
    // row.
    if (!EndsInBackslash(rest)) {
      for (size_t cut = FindBackslash(rest, 0); cut != std::string::npos;
           cut = FindBackslash(rest, 0)) {
        std::string part = rest.substr(0, cut);
        if (firstGetsSlash) part += "\\";
        firstGetsSlash = false;
        rows.push_back({part, ikAncestor});
        rest.erase(0, cut + 1);
      }
    }
    rows.push_back({rest, ikCurrent});
  }
  return rows;
}

// ---------------------------------------------------------------- folder list

TFolderListLogic::TFolderListLogic(IFolderListView* view)
    : view_(view), currentFolder_(ProcessCurrentDirectory()) {}

// Goes through the drive box so that its pointer to this list is cleared too.
TFolderListLogic::~TFolderListLogic() {
  if (linkedDriveBox_) linkedDriveBox_->SetDirList(nullptr);
}

void TFolderListLogic::AddRow(const std::string& text, TFolderItemKind kind) {
  rows_.push_back({text, kind});
  if (view_) view_->RowAdded(rows_.back());
}

void TFolderListLogic::FillFolderList() {
  rows_.clear();
  itemIndex_ = -1;
  if (view_) view_->RowsReplacing();
  // Ends the view's update on every way out, including the early return for an unreadable volume,
  // which leaves the list empty with no selection.
  struct Done {
    IFolderListView* view;
    ~Done() {
      if (view) view->RowsReplaced();
    }
  } done{view_};
  const std::string root = DrivePart(currentFolder_) + "\\";
  DWORD flags = 0;
  {
    TCriticalErrorsOff quiet;
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
      return;
  }
  caseSensitiveNames_ = flags & FILE_CASE_SENSITIVE_SEARCH;
  for (const TFolderRow& row : PathRows(currentFolder_)) AddRow(row.Text, row.Kind);
  // Taken before the sub-folders are added, while the current folder is still the last row.
  const int current = static_cast<int>(rows_.size()) - 1;
  std::vector<std::string> names;
  CollectSubfolders(currentFolder_, names);
  for (const std::string& name : names) AddRow(name, ikSubfolder);
  SelectRow(current);
}

void TFolderListLogic::SelectRow(int row) {
  itemIndex_ = row;
  if (view_) view_->SelectionShown(row);
}

void TFolderListLogic::ShowFolder(const std::string& folder) {
  currentFolder_ = folder;
  FillFolderList();
}

// Negative, zero or positive like strcmp. A failed comparison returns 0 from the system, giving
// -2, so it does not count as equal.
int TFolderListLogic::ComparePaths(const std::string& a, const std::string& b) const {
  const DWORD flags = caseSensitiveNames_ ? 0 : NORM_IGNORECASE;
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
}

std::string TFolderListLogic::ItemPath(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return "";
  const std::string drive = DrivePart(currentFolder_);
  if (row == 0) return drive + "\\";
  const TFolderRow& item = rows_[row];
  if (item.Kind == ikSubfolder) return JoinPath(currentFolder_, item.Text);
  if (item.Kind == ikCurrent) return currentFolder_;
  const std::string rest = currentFolder_.substr(drive.size());
  int counted = 0;
  size_t lastSlash = 0;
  // An ancestor's path ends before backslash number row + 1. For row 2 of "C:\A\B\C", the third
  // backslash of "\A\B\C" is at 4, giving "C:\A\B".
  for (size_t i = 0; i < rest.size() && counted < row + 1; i += MbcsCharLength(rest, i)) {
    if (rest[i] == '\\') {
      ++counted;
      lastSlash = i;
    }
  }
  return drive + rest.substr(0, lastSlash);
}

void TFolderListLogic::OpenFolder(const std::string& path) {
  if (path.empty() || ComparePaths(path, currentFolder_) == 0) return;
  // Splitting comes before any change of state, so a path that cannot be entered raises with the
  // drive and rows as they were.
  const TSplitFolder split = SplitFolderPath(path);
  if (FolderDrive() != split.DriveLetter) {
    // While this is set, SwitchDrive neither refills nor notifies; EnterFolder does both once the
    // final folder is reached. The guard clears it even if the drive change raises.
    switchingDrive_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{switchingDrive_};
    if (linkedDriveBox_)
      linkedDriveBox_->SelectDrive(split.DriveLetter);
    else
      SwitchDrive(split.DriveLetter);
  }
  EnterFolder(split.Folder);
}

void TFolderListLogic::SwitchDrive(char letter) {
  // Also ends the call when the linked drive box reports a drive that the list is already on.
  if (UpperLetter(letter) == UpperLetter(FolderDrive())) return;
  if (letter != 0) {
    TCriticalErrorsOff quiet;
    const std::string drive = std::string(1, letter) + ":";
    if (!SetCurrentDirectoryA(drive.c_str())) {
      DWORD code = GetLastError();
      throw EOSError(SystemErrorText(code), code);
    }
    currentFolder_ = ProcessCurrentDirectory();
  }
  if (!switchingDrive_) {
    FillFolderList();
    NotifyChange();
  }
}

void TFolderListLogic::EnterFolder(const std::string& folder) {
  // A folder without a drive, such as "\A", resolves against the process directory, which may have
  // moved since; this brings it back to the list's own drive first.
  SetCurrentDirectoryA(currentFolder_.c_str());
  ChangeDirectoryOrRaise(folder);
  currentFolder_ = ProcessCurrentDirectory();
  FillFolderList();
  NotifyChange();
}

// With no row selected the path is empty, and OpenFolder ignores it.
void TFolderListLogic::OpenSelectedItem() { OpenFolder(ItemPath(itemIndex_)); }

void TFolderListLogic::NotifyChange() {
  if (view_) view_->FolderChanged();
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------- drive box

std::string DriveLabelText(char letter) {
  const UINT type = GetDriveTypeA(DriveRoot(letter).c_str());
  if (type == DRIVE_REMOVABLE) return "";
  if (type == DRIVE_REMOTE) return NetworkNameText(letter);
  return VolumeLabelText(letter);
}

TDriveBoxLogic::TDriveBoxLogic(IDriveBoxView* view, TDriveLabelReader readLabel)
    : view_(view), readLabel_(readLabel), currentDrive_(DriveLetterOf(ProcessCurrentDirectory())) {}

TDriveBoxLogic::~TDriveBoxLogic() { SetDirList(nullptr); }

// The old list is released before the new one is linked, so it keeps no pointer to this box.
void TDriveBoxLogic::SetDirList(TFolderListLogic* list) {
  if (dirList_) dirList_->linkedDriveBox_ = nullptr;
  dirList_ = list;
  if (dirList_) dirList_->linkedDriveBox_ = this;
}

void TDriveBoxLogic::SetTextCase(TDriveTextCase value) {
  if (value == textCase_) return;
  textCase_ = value;
  if (view_) view_->TextsChanged();
}

std::function<DWORD()> DriveMaskQuery = [] { return GetLogicalDrives(); };

// Leaves nothing selected; callers follow with SelectDrive, which does its full work because the
// index is -1.
void TDriveBoxLogic::FillDriveList() {
  items_.clear();
  itemIndex_ = -1;
  if (view_) view_->ItemsCleared();
  // Forgets the cached labels, so a changed disc is read again when its text is next asked for.
  driveTextKnown_ = 0;
  DWORD present = DriveMaskQuery();
  // A failed query names no drive at all, yet the drive the program stands on
  // is there: the box never shows empty.
  if (present == 0) {
    const char drive = UpperLetter(DriveLetterOf(ProcessCurrentDirectory()));
    if (drive >= 'A' && drive <= 'Z') present = 1u << (drive - 'A');
  }
  for (int n = 0; n < 26; ++n) {
    if (!(present & (1u << n))) continue;
    items_.push_back({std::string(1, static_cast<char>('A' + n)), n});
    if (view_) view_->ItemAdded(items_.back());
  }
}

void TDriveBoxLogic::ShowSelection(int index) {
  itemIndex_ = index;
  if (view_) view_->SelectionShown(index);
}

void TDriveBoxLogic::SyncSelection() {
  if (currentDrive_ != 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].Data + 65 == UpperLetter(currentDrive_)) {
        ShowSelection(static_cast<int>(i));
        return;
      }
    }
  }
  // The current drive is not among the items, or there is none, as on a network share.
  ShowSelection(-1);
}

void TDriveBoxLogic::SelectDrive(char letter) {
  // The index test lets the same drive through after a refill, when its item still has to be
  // selected again.
  if (itemIndex_ >= 0 && UpperLetter(letter) == UpperLetter(currentDrive_)) return;
  const char old = currentDrive_;
  currentDrive_ = UpperLetter(letter);
  if (currentDrive_ >= 'A' && currentDrive_ <= 'Z' && textCase_ == tcLowerCase)
    currentDrive_ = static_cast<char>(currentDrive_ + 32);
  try {
    SyncSelection();
    if (dirList_) dirList_->SwitchDrive(currentDrive_);
    if (OnChange) OnChange();
  } catch (...) {
    // If the list cannot switch or OnChange raises, the old drive and its selection come back
    // before the error goes on.
    currentDrive_ = old;
    SyncSelection();
    throw;
  }
}

void TDriveBoxLogic::Start() {
  FillDriveList();
  SelectDrive(currentDrive_);
}

void TDriveBoxLogic::ChooseItem(int index) {
  // Recorded first because SelectDrive returns at once when the chosen drive is already current.
  itemIndex_ = index;
  if (index >= 0 && index < static_cast<int>(items_.size()))
    SelectDrive(static_cast<char>(65 + items_[index].Data));
}

std::string TDriveBoxLogic::ItemText(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return "";
  const int n = items_[index].Data;
  char letter = static_cast<char>(97 + n);
  if (!(driveTextKnown_ & (1u << n))) {
    // Marked by bit, not by a non-empty text, so a drive without a label is not read again at each
    // paint. The reader gets the lower-case letter in both text cases, so a change of case needs
    // no new read.
    driveTextKnown_ |= 1u << n;
    driveTexts_[n] = readLabel_(letter);
  }
  if (textCase_ == tcUpperCase) letter = UpperLetter(letter);
  return std::string(1, letter) + ": " + driveTexts_[n];
}

void TDriveBoxLogic::DeviceChanged(UINT message, WPARAM event, LPARAM data) {
  // The event is checked before data is used, because data points to a device header only for
  // certain events.
  if (autoRefresh_ && message == WM_DEVICECHANGE &&
      (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) && data &&
      reinterpret_cast<const DEV_BROADCAST_HDR*>(data)->dbch_devicetype == DBT_DEVTYP_VOLUME) {
    FillDriveList();
    SelectDrive(currentDrive_);
  }
}
