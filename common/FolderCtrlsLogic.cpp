/*
 * Moves a drive box and a folder list through drives and folders, and works out the rows, labels
 * and pictures they draw. A typed path or a chosen row goes through OpenFolder, which splits and
 * checks it, switches the drive when needed and then enters the folder, refills the rows and
 * notifies. A drive choice goes through SelectDrive, which calls SwitchDrive on the linked list.
 * The two objects point at each other, and SetDirList keeps both pointers in step. Relative paths
 * depend on the process's current directory, which is shared state, so the order of directory
 * changes matters.
 */
#include "FolderCtrlsLogic.h"

#include <commctrl.h>
#include <dbt.h>
#include <objbase.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <algorithm>

#include "MBCSUtil.h"

namespace {

// COM for the shell's image list, taken when the unit starts and given back at its end.
struct TUnitStart {
  bool comTaken = false;
  TUnitStart() {
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and must
    // be balanced by a CoUninitialize. A refusal, such as a different threading mode, leaves
    // comTaken false, and the named bitmaps are then used instead of shell icons.
    comTaken = SUCCEEDED(CoInitialize(nullptr));
    UseShellIcons = comTaken;
  }
  ~TUnitStart() {
    if (comTaken) CoUninitialize();
  }
};

// The platform's new-style (Windows 95 and later) controls are always on here.
constexpr bool kNewStyleControls = true;

// Index of the first backslash at or after from, stepping over double-byte characters.
size_t FindBackslash(const std::string& s, size_t from) {
  // In some code pages the second byte of a double-byte character has the same value as a
  // backslash, so a plain byte search would cut names in half. The starting index must be the
  // first byte of a character.
  for (size_t i = from; i < s.size(); i += MbcsCharLength(s, i))
    if (s[i] == '\\') return i;
  return std::string::npos;
}

// True when the last character (not a trail byte) is a backslash.
bool EndsInBackslash(const std::string& s) {
  size_t i = 0, last = std::string::npos;
  // After the loop, last is where the final character starts. Looking at s.back() instead could
  // mistake a trail byte for a separator.
  for (; i < s.size(); i += MbcsCharLength(s, i)) last = i;
  return last != std::string::npos && s[last] == '\\';
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The letter only tells which case to use: 'c' (99) lowers the text and 'C' (67) raises it, so a
// label matches the drive letter it is shown with.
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
    // The code is read before the message is built, because later system calls may overwrite it.
    DWORD code = GetLastError();
    throw EInOutError(SystemErrorText(code), code);
  }
}

// False both for a missing name and for a directory; SplitFolderPath then tries to enter the name
// as a folder.
bool IsExistingFile(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The returned list belongs to the system and must not be destroyed here or by callers.
HIMAGELIST SystemSmallImages() {
  SHFILEINFOA info{};
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
      "", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
}

// A copy of a bitmap whose transparent colour is painted in the given colour.
HBITMAP RecolouredCopy(HDC screen, HBITMAP source, int w, int h, COLORREF transparent,
                       COLORREF colour) {
  // The caller owns the returned bitmap; in a TImagePair it is deleted by Free.
  HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
  if (!copy) return nullptr;
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, copy);
  BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(to, x, y) == transparent) SetPixel(to, x, y, colour);
  // A bitmap can be selected into only one context at a time and cannot be deleted while selected,
  // so both are put back before the contexts go.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return copy;
}

HBITMAP IconBitmap(HDC screen, HIMAGELIST list, int icon, int w, int h, COLORREF colour) {
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The background is painted first, so the icon's transparent parts show it. The result is opaque
  // and can later be copied with a plain BitBlt, which is why one bitmap is needed for each
  // background colour.
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{0, 0, w, h};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ImageList_DrawEx(list, icon, dc, 0, 0, w, h, colour, CLR_DEFAULT, ILD_NORMAL);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

SIZE BitmapSize(HBITMAP bitmap) {
  // Zeroed first, so a failed GetObjectA yields a size of 0 by 0.
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

// Draws a bitmap at a point of a drawing context.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, SIZE size) {
  HDC from = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(from, bitmap);
  BitBlt(dc, x, y, size.cx, size.cy, from, 0, 0, SRCCOPY);
  SelectObject(from, old);
  DeleteDC(from);
}

void DrawRowText(HDC dc, const std::string& text, RECT r) {
  // DT_NOPREFIX keeps an ampersand in a folder name or label visible instead of turning it into an
  // underline.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

}  // namespace

// A constant initialiser takes effect before constructors of static objects run, so the value
// stored by unitStart is not overwritten.
bool UseShellIcons = false;
static TUnitStart unitStart;

// ---------------------------------------------------------------- path helpers

std::string JoinPath(const std::string& folder, const std::string& name) {
  // "C:\" and "A" give "C:\A", while "C:\X" and "A" give "C:\X\A". An empty folder gives the name
  // alone, without a leading backslash.
  if (!folder.empty() && !EndsInBackslash(folder)) return folder + "\\" + name;
  return folder + name;
}

char DriveLetterOf(const std::string& path) {
  // Zero stands for "no drive letter", as with a network share path; SwitchDrive and SyncSelection
  // rely on that.
  return (path.size() >= 2 && path[1] == ':') ? path[0] : 0;
}

std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // The search starts past the two leading backslashes, so it finds the one after the server
    // name. A path that stops at the server or at the share is returned whole.
    size_t server = FindBackslash(path, 2);
    if (server == std::string::npos) return path;
    size_t share = FindBackslash(path, server + 1);
    return share == std::string::npos ? path : path.substr(0, share);
  }
  return "";
}

std::string LastPathComponent(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); i += MbcsCharLength(path, i))
    if (path[i] == '\\' || path[i] == ':') start = i + 1;
  return path.substr(start);
}

// Counts the rows PathRows makes for the same folder. "C:\A\B" is counted as "C:\A\B\" and gives
// 3. For "\\srv\share\X" the five backslashes less 3 give 2, since server and share form one root
// row.
int FolderDepth(const std::string& path) {
  std::string p = path;
  if (!p.empty() && !EndsInBackslash(p)) p += "\\";
  int count = 0;
  for (size_t i = FindBackslash(p, 0); i != std::string::npos; i = FindBackslash(p, i + 1)) ++count;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') count -= 3;
  return count;
}

std::string VolumeLabelText(char letter) {
  // Without this, a drive with no disc in it could bring up a system message box during painting.
  TCriticalErrorsOff quiet;
  char label[260] = {0};
  std::string root = DriveRoot(letter);
  if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                             0))
    return "";
  return CaseLike(label, letter);
}

std::string NetworkNameText(char letter) {
  // The network call wants the device name "X:" without a backslash, unlike the volume call.
  std::string local(1, UpperLetter(letter));
  local += ":";
  char remote[260] = {0};
  DWORD size = sizeof remote;
  if (WNetGetConnectionA(local.c_str(), remote, &size) == NO_ERROR) return CaseLike(remote, letter);
  // Reached when the drive has no connection name or the name does not fit the buffer; the volume
  // label is shown instead.
  return VolumeLabelText(letter);
}

int FontLineHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// The height never falls below 16: a line height of 13 gives 16, and 20 gives 22.
int DriveItemHeight(int lineHeight) { return std::max(lineHeight + 2, 16); }
int FolderItemHeight(int lineHeight) { return std::max(lineHeight, 16); }

std::string ProcessCurrentDirectory() {
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  std::string dir(need, '\0');
  DWORD got = GetCurrentDirectoryA(need, dir.data());
  // The first call returns a size that includes the ending null, the second a length without it. A
  // result not below need means the directory changed to a longer one in between, or there was
  // none to read, and an empty string is returned.
  dir.resize(got < need ? got : 0);
  return dir;
}

// For "C:\A\B" the drive is "C:" and the rest "\A\B". The last part "B" is cut off, "\A" is
// entered, then "B" is tried as a folder; on success Folder is "\A\B" and FileName is empty. Had
// "B" been an existing file, Folder would be "\A" and FileName "B".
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

  // Puts the directory back on every way out, including an exception. It holds a reference, so
  // saved must be declared before it.
  struct Restore {
    const std::string& dir;
    ~Restore() { SetCurrentDirectoryA(dir.c_str()); }
  } restore{saved};

  // A drive name without a backslash selects that drive's own current directory, which is what a
  // path such as "C:A" is relative to.
  SetCurrentDirectoryA(drive.c_str());
  std::string name = LastPathComponent(folder);
  // The only character before the name is its separator, so the parent is the root. Cutting it off
  // as below would leave an empty folder.
  if (folder.size() == name.size() + 1) {
    folder.assign(1, '\\');
  } else if (folder.size() > name.size()) {
    folder.resize(folder.size() - name.size() - 1);
  } else {
    // There is no separator, so the name is relative: the folder becomes the drive's current
    // directory, without its drive part. A bare "C:" also ends here, with an empty name.
    std::string here = ProcessCurrentDirectory();
    folder = here.substr(std::min(DrivePart(here).size(), here.size()));
    if (folder.empty()) folder.assign(1, '\\');
  }
  if (!folder.empty()) ChangeDirectoryOrRaise(folder);
  // A wildcard or an existing file stays in FileName. Anything else has to be a folder, and
  // failing to enter it raises.
  if (!name.empty() && name.find_first_of("*?") == std::string::npos && !IsExistingFile(name)) {
    ChangeDirectoryOrRaise(name);
    folder = folder == "\\" ? "\\" + name : folder + "\\" + name;
    name.clear();
  }
  out.FileName = name;
  // With a drive letter, Folder leaves the drive out, so the caller must switch drives before
  // entering it. A share has no letter to carry it, so its name goes back in front.
  if (out.DriveLetter == 0) folder = drive + folder;
  out.Folder = folder;
  return out;
}

void CollectSubfolders(const std::string& folder, std::vector<std::string>& list) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
  // A folder that cannot be read, or has no match, leaves the list as it was.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD a = found.dwFileAttributes;
    // The directory + system filter: entries with attributes outside it never show.
    if (a & FILE_ATTRIBUTE_HIDDEN) continue;
    // In a do-while loop, continue jumps to the condition, so skipped entries still advance the
    // search.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    auto less = [](const std::string& x, const std::string& y) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), -1, y.c_str(), -1) ==
             CSTR_LESS_THAN;
    };
    // The binary search needs a list already sorted by this same comparison, so callers pass an
    // empty list or one filled here. When neither name is less than the other they are duplicates,
    // as "Docs" and "docs" are.
    auto at = std::lower_bound(list.begin(), list.end(), name, less);
    if (at != list.end() && !less(name, *at)) continue;  // a duplicate
    list.insert(at, name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// "C:\A\B" gives "C:\", "A" and "B", the last one marked current. "\\srv\share\X" gives
// "\\srv\share\" and "X", because the share is kept together as the root row.
std::vector<TFolderRow> PathRows(const std::string& currentFolder) {
  std::vector<TFolderRow> rows;
  const std::string root = DrivePart(currentFolder) + "\\";
  std::string rest;
  bool firstGetsSlash;
  if (root.size() >= 2 && root[1] == '\\') {
    // For the share itself, root is one character longer than the folder, and substr with that
    // start would throw.
    rest = root.size() < currentFolder.size() ? currentFolder.substr(root.size()) : "";
    rows.push_back({root, rest.empty() ? ikCurrent : ikAncestor});
    firstGetsSlash = false;
  } else {
    rest = currentFolder;
    firstGetsSlash = true;
  }
  if (!rest.empty()) {
    // Only a root such as "C:\" is expected to end in a backslash here; it skips the cutting and
    // becomes the single current row.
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

// ---------------------------------------------------------------- images

void TImagePair::Free() {
  for (HBITMAP& image : Image) {
    if (image) DeleteObject(image);
    // Clearing the handle makes a repeated Free harmless and lets BuildImagePair fill the pair
    // again.
    image = nullptr;
  }
}

std::string DriveBitmapName(UINT driveType) {
  // Indexed by the value of GetDriveTypeA, so the order must not change: DRIVE_CDROM is 5 and
  // gives "FC_CDROM95". Values outside the table use the first entry.
  static const char* const names[] = {"FC_HARD",    "FC_HARD",  "FC_FLOPPY", "FC_HARD",
                                      "FC_NETWORK", "FC_CDROM", "FC_RAM"};
  std::string name = names[driveType < 7 ? driveType : 0];
  return kNewStyleControls ? name + "95" : name;
}

std::string FolderBitmapName(TFolderItemKind kind) {
  // Indexed by TFolderItemKind, so both must keep the same order.
  static const char* const names[] = {"FC_CLOSEDFOLDER", "FC_OPENFOLDER", "FC_CURRENTFOLDER"};
  std::string name = names[kind];
  return kNewStyleControls ? name + "95" : name;
}

int ShellDriveIcon(char letter) {
  // A result of -1 makes BuildImagePair fall back to the named bitmap.
  if (!UseShellIcons || !SystemSmallImages()) return -1;
  SHFILEINFOA info{};
  std::string root = DriveRoot(letter);  // callers pass the lower-case letter
  if (!SHGetFileInfoA(root.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
    return -1;
  return info.iIcon;
}

int ShellFolderIcon(bool open) {
  if (!UseShellIcons || !SystemSmallImages()) return -1;
  SHFILEINFOA info{};
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the directory attribute alone, so the path
  // passed below need not exist.
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
  if (open) flags |= SHGFI_OPENICON;
  if (!SHGetFileInfoA("c:\\directory", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags))
    return -1;
  return info.iIcon;
}

void BuildImagePair(TImagePair& pair, int shellIcon, const std::string& bitmapName,
                    COLORREF background) {
  // A filled pair is kept, so a change of background has no effect until the pair has been freed.
  if (!pair.Empty()) return;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  HDC screen = GetDC(nullptr);
  HIMAGELIST list = shellIcon >= 0 ? SystemSmallImages() : nullptr;
  if (list) {
    int w = 16, h = 16;
    ImageList_GetIconSize(list, &w, &h);
    pair.Image[0] = IconBitmap(screen, list, shellIcon, w, h, background);
    pair.Image[1] = IconBitmap(screen, list, shellIcon, w, h, highlight);
  } else {
    HBITMAP work = LoadBitmapA(GetModuleHandleA(nullptr), bitmapName.c_str());
    // If the bitmap cannot be loaded the pair stays empty, and the drawing code shows the text
    // without a picture.
    if (work) {
      SIZE size = BitmapSize(work);
      HDC dc = CreateCompatibleDC(screen);
      HGDIOBJ old = SelectObject(dc, work);
      COLORREF transparent = GetPixel(dc, 0, size.cy - 1);
      // The bitmap must leave this context before RecolouredCopy can select it into its own.
      SelectObject(dc, old);
      DeleteDC(dc);
      pair.Image[0] = RecolouredCopy(screen, work, size.cx, size.cy, transparent, background);
      pair.Image[1] = RecolouredCopy(screen, work, size.cx, size.cy, transparent, highlight);
      DeleteObject(work);
    }
  }
  ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------- folder list

TFolderListLogic::TFolderListLogic() {
  // Inside this constructor BackgroundColor is the base version, so the pictures get the system
  // window colour. A derived class with another colour has to build them again.
  BuildFolderImages();
  CurrentFolder = ProcessCurrentDirectory();
}

TFolderListLogic::~TFolderListLogic() {
  // SetDirList clears the pointers on both sides, so either object may be destroyed first.
  if (LinkedDriveBox) LinkedDriveBox->SetDirList(nullptr);
}

void TFolderListLogic::AddRow(const std::string& text, TFolderItemKind kind) {
  rows_.push_back({text, kind});
  RowAdded(rows_.back());
}

void TFolderListLogic::ClearRows() {
  rows_.clear();
  // The selection is reset before the hook runs, since the old index no longer matches a row.
  itemIndex_ = -1;
  RowsCleared();
}

void TFolderListLogic::FillFolderList() {
  BeginRowUpdate();
  // Ends the row update on the early return and on exceptions as well; otherwise BeginRowUpdate
  // would be left without its partner.
  struct Resume {
    TFolderListLogic* list;
    ~Resume() { list->EndRowUpdate(); }
  } resume{this};
  ClearRows();
  const std::string root = DrivePart(CurrentFolder) + "\\";
  DWORD flags = 0;
  {
    TCriticalErrorsOff quiet;
    // The call needs a root with a trailing backslash. When the volume cannot be read, the list
    // stays empty and the case setting keeps its earlier value.
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
      return;
  }
  CaseSensitiveNames = flags & FILE_CASE_SENSITIVE_SEARCH;
  for (const TFolderRow& row : PathRows(CurrentFolder)) AddRow(row.Text, row.Kind);
  // Taken before the sub-folders are added, when the current folder is still the last row: 2 for
  // "C:\A\B".
  const int current = static_cast<int>(rows_.size()) - 1;
  std::vector<std::string> names;
  CollectSubfolders(CurrentFolder, names);
  for (const std::string& name : names) AddRow(name, ikSubfolder);
  if (HasWindow()) SetItemIndex(current);
}

int TFolderListLogic::ComparePaths(const std::string& a, const std::string& b) const {
  const DWORD flags = CaseSensitiveNames ? 0 : NORM_IGNORECASE;
  // The call returns 1, 2 or 3, so subtracting CSTR_EQUAL (2) gives -1, 0 or 1. A failed call
  // returns 0 and so gives -2, which counts as different.
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
}

std::string TFolderListLogic::ItemPath(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return "";
  const std::string drive = DrivePart(CurrentFolder);
  if (row == 0) return drive + "\\";
  const TFolderRow& item = rows_[row];
  if (item.Kind == ikSubfolder) return JoinPath(CurrentFolder, item.Text);
  if (item.Kind == ikCurrent) return CurrentFolder;
  // An ancestor's path ends before backslash number row + 1. With "C:\A\B\C" and row 1, rest is
  // "\A\B\C", its second backslash is at index 2, and the result is "C:\A".
  const std::string rest = CurrentFolder.substr(drive.size());
  int counted = 0;
  size_t lastSlash = 0;
  for (size_t i = 0; i < rest.size() && counted < row + 1; i += MbcsCharLength(rest, i)) {
    if (rest[i] == '\\') {
      ++counted;
      lastSlash = i;
    }
  }
  return drive + rest.substr(0, lastSlash);
}

void TFolderListLogic::OpenFolder(const std::string& path) {
  if (path.empty() || ComparePaths(path, CurrentFolder) == 0) return;
  // Splitting comes first because it raises for a folder that cannot be entered, before the drive
  // or CurrentFolder has changed.
  const TSplitFolder split = SplitFolderPath(path);
  if (FolderDrive() != split.DriveLetter) {
    // While this is set, SwitchDrive neither refills nor notifies, so one OpenFolder causes a
    // single refill and a single notification, both from EnterFolder. The guard below clears it
    // even if the switch raises.
    SwitchingDrive = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{SwitchingDrive};
    if (LinkedDriveBox)
      LinkedDriveBox->SelectDrive(split.DriveLetter);
    else
      SwitchDrive(split.DriveLetter);
  }
  EnterFolder(split.Folder);
}

void TFolderListLogic::SwitchDrive(char letter) {
  if (UpperLetter(letter) == UpperLetter(FolderDrive())) return;
  // A zero letter means the target is a share: CurrentFolder stays until EnterFolder moves to the
  // full share path.
  if (letter != 0) {
    TCriticalErrorsOff quiet;
    const std::string drive = std::string(1, letter) + ":";
    if (!SetCurrentDirectoryA(drive.c_str())) {
      DWORD code = GetLastError();
      throw EOSError(SystemErrorText(code), code);
    }
    // Selecting a drive by letter alone lands in that drive's current directory, not always its
    // root, so the folder is read back.
    CurrentFolder = ProcessCurrentDirectory();
  }
  if (!SwitchingDrive) {
    FillFolderList();
    NotifyChange();
  }
}

void TFolderListLogic::EnterFolder(const std::string& folder) {
  // The folder may come without a drive, as "\A\B" does, and is then resolved on the process's
  // current drive. Going back to CurrentFolder first makes that the list's own drive.
  SetCurrentDirectoryA(CurrentFolder.c_str());
  ChangeDirectoryOrRaise(folder);
  // Set only after the move succeeded, so a failure leaves the old folder and rows in place.
  CurrentFolder = ProcessCurrentDirectory();
  FillFolderList();
  NotifyChange();
}

// With no row selected ItemPath returns an empty string, which OpenFolder ignores.
void TFolderListLogic::OpenSelectedItem() { OpenFolder(ItemPath(ItemIndex())); }

void TFolderListLogic::NotifyChange() {
  // The label is updated first, so an OnChange handler already sees the new folder in it.
  UpdateDirLabel();
  if (OnChange) OnChange();
}

void TFolderListLogic::FreeFolderImages() {
  for (TImagePair& pair : FolderImages) pair.Free();
}

void TFolderListLogic::BuildFolderImages() {
  FreeFolderImages();
  for (int kind = ikSubfolder; kind <= ikCurrent; ++kind) {
    const int icon = ShellFolderIcon(kind != ikSubfolder);
    BuildImagePair(FolderImages[kind], icon, FolderBitmapName(TFolderItemKind(kind)),
                   BackgroundColor());
  }
}

void TFolderListLogic::DrawRow(HDC dc, int row, const RECT& rect, bool selected) {
  // The background is filled even for an index without a row, so an empty list is still painted.
  FillRect(dc, &rect, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const TFolderRow& item = rows_[row];
  int width = 16, indent = row * 4 + 4;
  HBITMAP image = FolderImages[item.Kind].Image[selected ? 1 : 0];
  if (image) {
    // Path rows step 4 pixels to the right per row, but sub-folders share one indent, a step
    // beyond the current folder. At "C:\A\B" the current row 2 is at 12 and all sub-folders are at
    // 4 * 3 + 4 = 16.
    if (item.Kind == ikSubfolder) indent = FolderDepth(CurrentFolder) * 4 + 4;
    SIZE size = BitmapSize(image);
    width = size.cx;
    DrawBitmap(dc, image, rect.left + indent, (rect.top + rect.bottom - size.cy) / 2, size);
  }
  RECT text = rect;
  text.left = rect.left + width + indent + 4;
  DrawRowText(dc, item.Text, text);
}

// ---------------------------------------------------------------- drive box

TDriveBoxLogic::TDriveBoxLogic() { CurrentDrive = DriveLetterOf(ProcessCurrentDirectory()); }

TDriveBoxLogic::~TDriveBoxLogic() {
  SetDirList(nullptr);
  FreeDriveImages();
}

void TDriveBoxLogic::SetDirList(TFolderListLogic* list) {
  // The old list is released before the new one is linked, so it cannot call a box that no longer
  // refers to it.
  if (dirList_) dirList_->LinkedDriveBox = nullptr;
  dirList_ = list;
  if (dirList_) dirList_->LinkedDriveBox = this;
}

void TDriveBoxLogic::SetTextCase(TDriveTextCase value) {
  if (value == textCase_) return;
  textCase_ = value;
  // ItemText applies the case to the letter on each call, so the cached texts can stay and a
  // repaint is enough.
  Repaint();
}

void TDriveBoxLogic::FillDriveList() {
  items_.clear();
  itemIndex_ = -1;
  ItemsCleared();
  // Forgets the labels too, so they are read again when next drawn; a letter may now stand for
  // another volume.
  DriveTextKnown = 0;
  const DWORD present = GetLogicalDrives();
  for (int n = 0; n < 26; ++n) {
    // Bit 0 is drive A, so a mask of 12 (bits 2 and 3) lists C and D.
    if (!(present & (1u << n))) continue;
    items_.push_back({std::string(1, static_cast<char>('A' + n)), n});
    ItemAdded(items_.back());
  }
}

void TDriveBoxLogic::SyncSelection() {
  if (CurrentDrive != 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      // Data 2 plus 65 is 'C'. CurrentDrive may be in lower case and is raised for the comparison.
      if (items_[i].Data + 65 == UpperLetter(CurrentDrive)) {
        SetItemIndex(static_cast<int>(i));
        return;
      }
    }
  }
  SetItemIndex(-1);
}

void TDriveBoxLogic::SelectDrive(char letter) {
  // The same letter is ignored only while an item is selected. After a refill nothing is, and the
  // call has to go through to restore the selection.
  if (ItemIndex() >= 0 && UpperLetter(letter) == UpperLetter(CurrentDrive)) return;
  const char old = CurrentDrive;
  CurrentDrive = UpperLetter(letter);
  if (CurrentDrive >= 'A' && CurrentDrive <= 'Z' && textCase_ == tcLowerCase)
    CurrentDrive = static_cast<char>(CurrentDrive + 32);
  try {
    SyncSelection();
    // The list moves before OnChange, so a handler finds the new folder. If the drive cannot be
    // entered this raises, and the catch block puts back the old letter and selection.
    if (dirList_) dirList_->SwitchDrive(CurrentDrive);
    if (OnChange) OnChange();
  } catch (...) {
    CurrentDrive = old;
    SyncSelection();
    throw;
  }
}

void TDriveBoxLogic::WindowCreated() {
  FillDriveList();
  SelectDrive(CurrentDrive);
}

void TDriveBoxLogic::Click() {
  if (OnClick) OnClick();
  // Read after OnClick, so a selection changed by the handler is the one used.
  const int index = ItemIndex();
  if (index >= 0 && index < static_cast<int>(items_.size()))
    SelectDrive(static_cast<char>(65 + items_[index].Data));
}

std::string TDriveBoxLogic::ItemText(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return "";
  const int n = items_[index].Data;
  char letter = static_cast<char>(97 + n);
  if (!(DriveTextKnown & (1u << n))) {
    // Marked as known before asking, so a drive that gives no label is not queried at every paint,
    // only after the next refill.
    DriveTextKnown |= 1u << n;
    DriveTexts[n].clear();
    const UINT type = GetDriveTypeA(DriveRoot(letter).c_str());
    if (type == DRIVE_REMOVABLE) {
      // Never probed: a floppy would spin up or ask for a disc.
    } else if (type == DRIVE_REMOTE) {
      DriveTexts[n] = NetworkNameText(letter);
    } else {
      DriveTexts[n] = VolumeLabelText(letter);
    }
  }
  if (textCase_ == tcUpperCase) letter = UpperLetter(letter);
  // Drive number 2 with the label "system" gives "c: system"; without a label only the letter,
  // colon and space remain.
  return std::string(1, letter) + ": " + DriveTexts[n];
}

void TDriveBoxLogic::FreeDriveImages() {
  // The bits must be cleared with the bitmaps, or DrawItem would take the empty pairs as already
  // built.
  DriveImagesKnown = 0;
  for (TImagePair& pair : DriveImages) pair.Free();
}

void TDriveBoxLogic::BuildDriveImages(int n) {
  const char letter = static_cast<char>('a' + n);
  const int icon = ShellDriveIcon(letter);
  BuildImagePair(DriveImages[n], icon, DriveBitmapName(GetDriveTypeA(DriveRoot(letter).c_str())),
                 BackgroundColor());
}

void TDriveBoxLogic::DrawItem(HDC dc, int index, const RECT& rect, bool selected) {
  FillRect(dc, &rect, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  const std::string text = ItemText(index);
  const int n = items_[index].Data;
  if (!(DriveImagesKnown & (1u << n))) {
    // Set even if no picture can be built, so a missing one is not looked for at every paint.
    DriveImagesKnown |= 1u << n;
    BuildDriveImages(n);
  }
  int width = 16;
  HBITMAP image = DriveImages[n].Image[selected ? 1 : 0];
  if (image) {
    SIZE size = BitmapSize(image);
    width = size.cx;
    DrawBitmap(dc, image, rect.left + 4, (rect.top + rect.bottom - size.cy) / 2, size);
  }
  RECT r = rect;
  // Four pixels before the picture and four after it: a width of 16 puts the text at 24.
  r.left = rect.left + width + 8;
  DrawRowText(dc, text, r);
}

bool TDriveBoxLogic::DeviceChangeHook(UINT message, WPARAM wParam, LPARAM lParam) {
  // The header is read only for arrival and removal events with a non-null lParam, and only volume
  // changes matter, since other devices do not alter the drive letters.
  if (AutoRefresh && message == WM_DEVICECHANGE &&
      (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam &&
      reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_VOLUME) {
    // The pictures are dropped as well as the items, because the same letter may now belong to a
    // different kind of drive.
    FreeDriveImages();
    FillDriveList();
    SelectDrive(CurrentDrive);
  }
  return false;
}
