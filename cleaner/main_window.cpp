// The cleaner's main window.
#include "main_window.h"

#include <oleacc.h>
#include <shellapi.h>

#include "ITools.h"
#include "about_box.h"
#include "catalogue.h"
#include "dlgkit.h"
#include "folder_listing.h"
#include "id_enum.h"
#include "settings.h"
#include "settings_dialog.h"

namespace cleaner {

// One state for the whole window: the constructor gives it to both the scanner and the cleaning
// run, and the click handlers here change its selected counters. The run holds it as const and
// takes SelectedCount from it for the report.
TScanState Scan;

namespace {

constexpr ui::Color kBrandRed = ui::clBrandRed;
constexpr ui::Color kDescColor = ui::clDescText;
const ui::Font kHeaderFont{"Arial", 8, true, false, false, ui::clWhite};
const ui::Font kOptionFont{"Arial", 8, true, false, false, ui::clWindowText};
const ui::Font kStatusFont{"Arial", 8, false, false, false, ui::clWhite};

// Window layout (client pixels): bands from top to bottom.
constexpr int kWidth = 671, kHeight = 482;
constexpr int kMenuTop = 25, kMenuHeight = 18;
constexpr int kStatusHeight = 25;
constexpr int kCloseLeft = 646;
constexpr int kPageTop = kMenuTop + kMenuHeight;
constexpr int kPageLeft = 3, kPageWidth = kWidth - 6;
constexpr int kStatusTop = kHeight - 3 - kStatusHeight;
// With the present sizes the pages start at 25 + 18 = 43 and the status strip at 482 - 3 - 25 =
// 454, which leaves 411. The lowest frame, on the second page, ends at 26 + 330 = 356 and the
// buttons start 36 above the page's end, so a page height under 392 would push them into that
// frame.
constexpr int kPageHeight = kStatusTop - kPageTop;

// Buttons of every page sit on one row at the bottom.
constexpr int kButtonTop = kPageHeight - 36, kButtonW = 96, kButtonH = 25;

// Places of the menu pictures' resources.
constexpr char kPicSettings[] = "MENU_SETTINGS";
constexpr char kPicClose[] = "MENU_CLOSE";
constexpr char kPicHelp[] = "MENU_HELP";
constexpr char kPicAbout[] = "MENU_ABOUT";

// A file's path without the "\\?\" the system names it by: Explorer and the
// clipboard's readers take the plain form.
std::wstring PlainPath(const std::wstring& file) {
  if (file.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + file.substr(7);
  if (file.compare(0, 4, L"\\\\?\\") == 0) return file.substr(4);
  return file;
}

// The HTML help viewer at a topic of the file; the viewer comes from System32.
void ShowHelpFileTopic(const std::string& file, const std::string& topic) {
  using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  static const auto htmlHelp = [] {
    HMODULE viewer = LoadLibraryExA("hhctrl.ocx", nullptr, 0x00000800);  // System32 only
    return viewer ? reinterpret_cast<HtmlHelpFn>(
                        reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpA")))
                  : nullptr;
  }();
  constexpr UINT kDisplayTopic = 0;  // HH_DISPLAY_TOPIC
  const std::string at = file + "::/" + topic;
  if (!htmlHelp || !htmlHelp(GetDesktopWindow(), at.c_str(), kDisplayTopic, 0))
    ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

}  // namespace

TMain::TMain() {
  if_title.Build(*this, kWidth, kHeight, 230);
  // The main window's close button sits 4 pixels further in than the template puts it.
  if_close.SetBounds({kCloseLeft, 4, 16, 16});
  if_title.OnMouseDown = [this](ui::MouseButton, int, int) { if_titleMouseDown(); };
  if_close.OnClick = [this] { if_closeClick(); };
  if_minimize.OnClick = [this] { if_minimizeClick(); };

  MenuBar.SetColor(kBrandRed);
  MenuBar.SetTabOrderLast();
  MenuBar.Create(*this, kPageLeft, kMenuTop, kPageWidth, kMenuHeight);
  for (ui::FlatButton* b : {&menu_file, &menu_help}) {
    b->SetFont(kStatusFont);
    b->SetFontColor(ui::clWhite);
  }
  menu_file.Create(MenuBar, 8 - kPageLeft, 0, 41, kMenuHeight, "File");
  menu_help.Create(MenuBar, 48 - kPageLeft, 0, 25, kMenuHeight, "?");
  menu_file.OnClick = [this] { menu_fileClick(); };
  menu_help.OnClick = [this] { menu_helpClick(); };
  SetMenuButtons({&menu_file, &menu_help});

  Notebook.SetColor(ui::clWhite);
  Notebook.Create(*this, kPageLeft, kPageTop, kPageWidth, kPageHeight);
  for (int i = 0; i < Notebook.PageCount(); ++i) Notebook.Page(i).SetColor(ui::clWhite);
  BuildFirstPage();
  BuildSecondPage();
  BuildThirdPage();
  Notebook.SetPageIndex(0);

  if_status.SetColor(ui::clBlack);
  if_status.Create(*this, kPageLeft, kStatusTop, kPageWidth, kStatusHeight);
  if_statusline.SetKind(ui::Bevel::Kind::TopLine);
  if_statusline.Create(if_status, 0, 0, kPageWidth, 2);
  StatusBar.SetFont(kStatusFont);
  StatusBar.SetTransparent(true);
  StatusBar.Create(if_status, 6, 6, kPageWidth - 12, 15, id::kWelcome);

  FileMenu.AddItem(
      "Settings", [this] { Settings1Click(); }, ui::LoadBitmapResource(kPicSettings));
  FileMenu.AddSeparator();
  FileMenu.AddItem(
      "Close", [this] { if_closeClick(); }, ui::LoadBitmapResource(kPicClose));
  HelpMenu.AddItem(
      "Show Help", [this] { ShowHelp1Click(); }, ui::LoadBitmapResource(kPicHelp));
  HelpMenu.AddSeparator();
  HelpMenu.AddItem(
      "About", [this] { About1Click(); }, ui::LoadBitmapResource(kPicAbout));

  Timer1.SetInterval(500);
  Timer2.SetInterval(500);
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer2.OnTimer = [this] { Timer2Timer(); };

  DescBox = [](const std::string& title, const std::string& text, uint16_t interval, uint16_t left,
               uint16_t top) { DKDescBox(title.c_str(), text.c_str(), interval, left, top); };
  PopupMenuAt = [this](ui::PopupMenu& menu, int x, int y) { menu.Popup(Handle(), x, y); };
  HelpViewer = [](const std::string& file, const std::string& topic) {
    ShowHelpFileTopic(file, topic);
  };
  OpenFolderOf = [this](const std::wstring& file) {
    // The Windows folder's own Explorer, never one a search would find first
    // (the current folder is searched before the system's).
    wchar_t windows[MAX_PATH] = L"";
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::wstring explorer = std::wstring(windows) + L"\\explorer.exe";
    const std::wstring args = L"/select,\"" + PlainPath(file) + L"\"";
    ShellExecuteW(Handle(), nullptr, explorer.c_str(), args.c_str(), nullptr, SW_SHOWNORMAL);
  };
  ui::Application::Instance().ShowHelpTopic = [this](const std::string& topic) {
    ShowHelpAt(topic);
  };

  ListMenu.AddItem("Select All", [this] { bt_selectallClick(); });
  ListMenu.AddItem("Unselect All", [this] { bt_unselectallClick(); });
  ListMenu.AddSeparator();
  ListMenu.AddItem("Open containing folder", [this] { OpenContainingFolderClick(); });
  ListMenu.AddItem("Copy path", [this] { CopyPathClick(); });

  scanner_ = std::make_unique<TScanner>(static_cast<IScanView&>(*this), Scan);
  run_ = std::make_unique<TCleaningRun>(static_cast<ICleanView&>(*this), Scan);
}

TMain::~TMain() { ui::Application::Instance().ShowHelpTopic = nullptr; }

ui::Panel& TMain::Header(ui::Panel& page, ui::Panel& header, int x, int y, int w,
                         const std::string& caption) {
  header.SetColor(kBrandRed);
  header.SetFont(kHeaderFont);
  header.Create(page, x, y, w, 18, caption);
  return header;
}

// A two-pixel frame in the brand colour. Made after the controls it surrounds,
// so it lies beneath them.
void TMain::Frame(ui::Panel& page, int x, int y, int w, int h) {
  auto shape = std::make_unique<ui::Shape>();
  shape->SetBrush(ui::clWhite);
  shape->SetPen(kBrandRed, 2);
  shape->Create(page, x, y, w, h);
  // Frames have no member of their own. Without this move the shape would be destroyed at the end
  // of the call and the frame would be gone with it.
  decorations_.push_back(std::move(shape));
}

void TMain::BuildFirstPage() {
  ui::Panel& page = Notebook.Page(0);
  Header(page, Panel6, 8, 8, 250, "Select Folder / Drive");
  DriveBox1.Create(page, 16, 34, 234, 22);
  FolderList1.Create(page, 16, 60, 234, 222);
  DriveBox1.SetDirList(&FolderList1);
  DriveBox1.SetAccessibleLabel(&Panel6);
  FolderList1.SetAccessibleLabel(&Panel6);
  Label2.SetWordWrap(true);
  Label2.SetFont(ui::Font{"MS Sans Serif", 8, false, false, false, kDescColor});
  Label2.Create(page, 16, 288, 234, 30, "Select a folder or a drive to scan and clean.");
  Frame(page, 8, 26, 250, 300);

  Header(page, Panel7, 266, 8, 391, "Clean Options");
  options_ = {&cln_temp,      &cln_oldbackup,  &cln_oldfiles, &cln_startmenu,
              &cln_extrajunk, &cln_thumbnails, &cln_extspec};
  ui::Image* icons[kCategoryCount] = {&imgTemp,      &imgOldBackup,  &imgOldFiles, nullptr,
                                      &imgExtraJunk, &imgThumbnails, nullptr};
  const std::string* hints[kCategoryCount] = {
      &TempHint, &OldBackupHint, &OldFilesHint, nullptr, &ExtraJunkHint, &ThumbnailsHint, nullptr};
  for (int i = 0; i < kCategoryCount; ++i) {
    const Category& c = CategoryAt(i);
    const int y = 32 + i * 37;
    options_[static_cast<size_t>(i)]->SetFont(kOptionFont);
    options_[static_cast<size_t>(i)]->Create(page, 274, y, 375, 17, c.caption);
    if (ui::Image* icon = icons[i]) {
      icon->SetTabStop(true);
      icon->SetAccessibleName(std::string("Information: ") + c.caption);
      icon->SetAccessibleRole(ROLE_SYSTEM_PUSHBUTTON);
      icon->Create(page, 276, y + 18, 14, 14);
      const std::string* hint = hints[i];
      icon->OnClick = [this, hint, icon] { InfoIconClick(*hint, icon->ClickedByKey() ? icon : nullptr); };
    }
    ui::Label& d = Descriptions[static_cast<size_t>(i)];
    d.SetFont(ui::Font{"MS Sans Serif", 8, false, false, false, kDescColor});
    d.Create(page, 294, y + 18, 357, 14, c.description);
  }
  cln_extspec.OnClick = [this] { cln_extspecClick(); };
  Label11.SetWordWrap(true);
  Label11.SetFont(ui::Font{"MS Sans Serif", 8, false, false, false, kDescColor});
  Label11.Create(page, 274, 294, 375, 28,
                 "Point and click mouse over the information sign of a specific category of "
                 "files to see their file types (namely extensions).");
  Frame(page, 266, 26, 391, 300);

  ui::Button* buttons[] = {&bt_help, &bt_setdefault, &bt_setall, &bt_setnone};
  const char* captions[] = {"Help", id::kPresetDefault, id::kPresetAll, id::kPresetNone};
  for (int i = 0; i < 4; ++i)
    buttons[i]->Create(page, 8 + i * (kButtonW + 8), kButtonTop, kButtonW, kButtonH, captions[i]);
  bt_continue.Create(page, kPageWidth - 8 - kButtonW, kButtonTop, kButtonW, kButtonH, "Continue >");
  bt_continue.SetDefault(true);
  bt_help.OnClick = [this] { ShowHelp1Click(); };
  bt_setdefault.OnClick = [this] { bt_setdefaultClick(); };
  bt_setall.OnClick = [this] { bt_setallClick(); };
  bt_setnone.OnClick = [this] { bt_setnoneClick(); };
  bt_continue.OnClick = [this] { bt_continueClick(); };
}

void TMain::BuildSecondPage() {
  ui::Panel& page = Notebook.Page(1);
  Header(page, Panel3, 8, 8, kPageWidth - 16, "");
  Image1.Create(page, 12, 34, 32, 32);
  ListView1.SetCheckBoxes(true);
  ListView1.SetMultiSelect(true);
  ListView1.SetSortable(true);
  ListView1.AddColumn("Category", 200);
  ListView1.AddColumn("Filename [including path]", 260);
  ListView1.AddColumn("Size", 70, LVCFMT_RIGHT,
                      [](const std::string& text) { return static_cast<long long>(SizeTextToKB(text)); });
  ListView1.SetFillColumn(1);
  ListView1.SetAccessibleLabel(&Panel3);
  ListView1.Create(page, 52, 34, kPageWidth - 68, 268);
  ListView1.OnContextMenu = [this](int x, int y) { ListView1ContextPopup(x, y); };
  // Grid lines; the layer sets check boxes and full-row selection.
  SendMessageA(ListView1.Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES,
               LVS_EX_GRIDLINES);
  ListView1.OnClick = [this] { ListView1Click(); };
  ListView1.OnItemChecked = [this](int row, bool checked) { RowCheckChanged(row, checked); };
  Label6.SetWordWrap(true);
  Label6.SetFont(ui::Font{"MS Sans Serif", 8, false, false, false, kDescColor});
  Label6.Create(page, 52, 308, kPageWidth - 68, 42,
                "(These objects were found useless and they may be freely deleted. If you want "
                "to keep any of the above items, you have to unselect them to instruct Quorvel "
                "not to remove them)");
  Frame(page, 8, 26, kPageWidth - 16, 330);

  ui::Button* buttons[] = {&bt_back, &bt_stopsearch, &bt_selectall, &bt_unselectall};
  const char* captions[] = {"< Back", "Stop Search", "Select All", "Unselect All"};
  for (int i = 0; i < 4; ++i)
    buttons[i]->Create(page, 8 + i * (kButtonW + 8), kButtonTop, kButtonW, kButtonH, captions[i]);
  bt_clean.Create(page, kPageWidth - 8 - kButtonW, kButtonTop, kButtonW, kButtonH, "Clean >");
  bt_clean.SetDefault(true);
  bt_stopsearch.SetEnabled(false);
  bt_stopsearch.SetCancel(true);  // Esc stops a scan
  bt_back.OnClick = [this] { bt_backClick(); };
  bt_stopsearch.OnClick = [this] { bt_stopsearchClick(); };
  bt_selectall.OnClick = [this] { bt_selectallClick(); };
  bt_unselectall.OnClick = [this] { bt_unselectallClick(); };
  bt_clean.OnClick = [this] { bt_cleanClick(); };
}

void TMain::BuildThirdPage() {
  ui::Panel& page = Notebook.Page(2);
  Header(page, Panel8, 8, 8, 320, "Tasks");
  Image2.Create(page, 14, 34, 32, 32);
  Label10.SetWordWrap(true);
  Label10.Create(page, 54, 32, 266, 68,
                 "Quorvel is handling the following tasks. Please wait as this operation may "
                 "take a few minutes (depending on the size of your disc and the number of "
                 "operations to be done).");
  ui::Image* checks[] = {&Check1, &Check2, &Check3};
  ui::Label* tasks[] = {&Label15, &Label16, &Label17};
  const char* texts[] = {id::kTaskList, id::kTaskDelete, id::kTaskReport};
  for (int i = 0; i < 3; ++i) {
    checks[i]->SetVisible(false);
    // The tick is the only sign that a task is done.
    checks[i]->SetAccessibleLabel(tasks[i]);
    checks[i]->SetAccessibleRole(ROLE_SYSTEM_CHECKBUTTON);
    checks[i]->AccessibleState = [tick = checks[i]] {
      return static_cast<long>(STATE_SYSTEM_READONLY | (tick->Visible() ? STATE_SYSTEM_CHECKED : 0));
    };
    checks[i]->Create(page, 54, 106 + i * 22, 16, 16);
    tasks[i]->Create(page, 76, 107 + i * 22, 244, 16, texts[i]);
  }
  Label13.SetWordWrap(true);
  Label13.Create(page, 14, 178, 306, 56,
                 "For a complete stack of information regarding this cleanning session, please "
                 "take a look at the report completed. You may save it for further reference.");
  Frame(page, 8, 26, 320, 214);
  Header(page, Panel4, 8, 250, 320, "Progress");
  ProgressBar1.SetRange(0, 100);
  ProgressBar1.SetAccessibleLabel(&Panel4);
  ProgressBar1.Create(page, 16, 278, 304, 18);
  Frame(page, 8, 268, 320, 36);

  Header(page, Panel5, 336, 8, 321, "Report");
  Report.SetReadOnly(true);
  Report.SetScrollBars(true, false);
  Report.SetAccessibleLabel(&Panel5);
  Report.Create(page, 344, 34, 305, 262);
  Image3.Create(page, 344, 308, 14, 14);
  Label5.Create(page, 364, 308, 285, 16, "Reports are useful to monitor Quorvel's activity.");
  Frame(page, 336, 26, 321, 304);

  bt_save.Create(page, 8, kButtonTop, kButtonW, kButtonH, "Save report");
  bt_repeat.Create(page, kPageWidth - 16 - 2 * kButtonW, kButtonTop, kButtonW, kButtonH, "Repeat");
  bt_close.Create(page, kPageWidth - 8 - kButtonW, kButtonTop, kButtonW, kButtonH, "Close");
  bt_close.SetDefault(true);
  bt_save.OnClick = [this] { bt_saveClick(); };
  bt_repeat.OnClick = [this] { bt_repeatClick(); };
  bt_close.OnClick = [this] { if_closeClick(); };
}

void TMain::FormCreate() {
  for (ui::Image* img : {&imgTemp, &imgOldBackup, &imgOldFiles, &imgExtraJunk, &imgThumbnails})
    img->LoadBitmap("INFORMATION");
  Image1.LoadBitmap("FOUND");
  Image2.LoadBitmap("TASKS");
  Image3.LoadBitmap("INFORMATION");
  Check1.LoadBitmap("CHECKBOX");
  Check2.LoadBitmap("CHECKBOX");
  Check3.LoadBitmap("CHECKBOX");
  BuildHints();
  Scan.Busy = false;
  LoadSettings();
  // Windows takes "c:" without a backslash as the current folder of that drive, not its root, so
  // the slash is added before the folder is opened.
  FolderList1.Logic().OpenFolder(AddSlash(std::string(1, DriveBox1.Logic().CurrentDrive()) + ":"));
  scanner_->ShowSummary();
}

// While a scan is under way its Run is still on the call stack and calls back into this window.
// Closing it then would take the controls away beneath the scan, so the request is refused as long
// as Busy is set.
void TMain::FormCloseQuery(bool& canClose) { canClose = !Scan.Busy; }

// ---------------------------------------------------------------- frame and menus

void TMain::if_closeClick() { Close(); }

void TMain::if_minimizeClick() { ShowWindow(Handle(), SW_MINIMIZE); }

void TMain::if_titleMouseDown() { ui::BeginTitleDrag(Handle()); }

void TMain::menu_fileClick() {
  RECT r;
  GetWindowRect(Handle(), &r);
  // 43 is kMenuTop + kMenuHeight, 25 + 18, so the menu drops from the lower edge of the bar. It is
  // written out here and in menu_helpClick, and both have to follow a change of those two
  // constants.
  PopupMenuAt(FileMenu, r.left + Scaled(8), r.top + Scaled(43));
}

void TMain::menu_helpClick() {
  RECT r;
  GetWindowRect(Handle(), &r);
  PopupMenuAt(HelpMenu, r.left + Scaled(49), r.top + Scaled(43));
}

void TMain::Settings1Click() {
  if (Settings) Settings->ShowModal();
}

void TMain::About1Click() {
  if (AboutBox) AboutBox->ShowModal();
}

namespace {
bool HelpFileThere(const std::string& path) {
  const DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void TMain::ShowHelp1Click() {
  const std::string path = AppPath() + id::kHelpFile;
  if (HelpFileThere(path))
    ShellExecuteA(Handle(), "open", path.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  else
    DKMsgBox(id::kTitleError, id::kHelpMissing);
}

void TMain::ShowHelpAt(const std::string& topic) {
  const std::string path = AppPath() + id::kHelpFile;
  if (HelpFileThere(path))
    HelpViewer(path, topic);
  else
    DKMsgBox(id::kTitleError, id::kHelpMissing);
}

// The help of the page shown (F1).
std::string TMain::CurrentHelpTopic() {
  static const char* const topics[] = {id::kHelpFirstPage, id::kHelpSecondPage, id::kHelpThirdPage};
  const int page = Notebook.PageIndex();
  return page >= 0 && page < 3 ? topics[page] : "";
}

void TMain::InfoIconClick(const std::string& hint, const ui::Control* pressedByKey) {
  POINT p{};
  // A null pointer means a mouse click, and the box opens at the pointer. For a key press the
  // icon's lower left corner is used instead, turned from client into screen coordinates so that
  // both branches hand DescBox the same kind of position.
  if (pressedByKey) {
    // From the keyboard the mouse may be anywhere: the box opens below the icon.
    RECT r{};
    GetClientRect(pressedByKey->Handle(), &r);
    p = {0, r.bottom};
    ClientToScreen(pressedByKey->Handle(), &p);
  } else {
    GetCursorPos(&p);
  }
  DescBox(id::kAppTitle, hint, 6000, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
}

// ---------------------------------------------------------------- first page

void TMain::cln_extspecClick() {
  // Speaks up only when the box has just been checked while no extension is set. The mark stays as
  // the user put it; an empty mask matches no file.
  if (SpecifiedExtension.empty() && cln_extspec.Checked())
    DKMsgBox(id::kTitleInformation, id::kVoidExtension);
}

void TMain::ApplyPreset(int preset) {
  const Preset& p = PresetAt(preset);
  for (int i = 0; i < kCategoryCount; ++i)
    OptionBox(i).SetChecked(p.checked[static_cast<size_t>(i)]);
  DKMsgBox(p.messageTitle, p.messageText);
}

void TMain::bt_setdefaultClick() { ApplyPreset(presetDefault); }
void TMain::bt_setallClick() { ApplyPreset(presetAll); }
void TMain::bt_setnoneClick() { ApplyPreset(presetNone); }

void TMain::bt_continueClick() {
  // Set at the click and not when Timer2 fires, so FormCloseQuery already refuses to close the
  // window during the half second in between.
  Scan.Busy = true;
  Notebook.SetPageIndex(1);
  Timer2.SetEnabled(true);
}

// ---------------------------------------------------------------- second page

void TMain::Timer2Timer() {
  // Switched off before the scan starts. The timer would otherwise go on firing, and a tick
  // delivered while Run lets messages through would start a second scan inside the first.
  Timer2.SetEnabled(false);
  scanner_->Run();
}

// The scan runs on this same thread, inside Timer2Timer, so during a scan this click arrives only
// when the scan lets messages through.
void TMain::bt_stopsearchClick() { scanner_->bt_stopsearchClick(); }

void TMain::bt_backClick() {
  Notebook.SetPageIndex(0);
  ClearRows();
  // ClearRows empties the list but leaves the counters alone, so they are reset here. ShowSummary
  // has to come after, as it shows what Scan holds.
  Scan.FoundCount = Scan.FoundKB = Scan.SelectedCount = Scan.SelectedKB = 0;
  scanner_->ShowSummary();
}

void TMain::bt_cleanClick() {
  Notebook.SetPageIndex(2);
  Timer1.SetEnabled(true);
}

void TMain::UpdateCleanButton() { bt_clean.SetEnabled(Scan.SelectedCount > 0); }

// Every change of a row's check mark that the program did not make itself: a
// click on the row, a click on its check box, the space bar. Counting here, and
// only here, keeps the counters in step however the mark was changed.
void TMain::RowCheckChanged(int row, bool checked) {
  if (settingChecks_) return;
  // The size is read back from the row's text, so "3 MB" counts as 3 * 1024 = 3072 KB. The same
  // amount is added on checking and taken off on unchecking, so toggling a row twice brings the
  // total back to where it was.
  const int32_t kb = SizeTextToKB(ListView1.ItemText(row, 2));
  if (checked) {
    Scan.SelectedCount += 1;
    Scan.SelectedKB += kb;
  } else {
    Scan.SelectedCount -= 1;
    Scan.SelectedKB -= kb;
  }
  scanner_->ShowSummary();
  UpdateCleanButton();
}

void TMain::ListView1Click() {
  // Shift and Ctrl with the click choose rows; they tick nothing.
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) {
    UpdateCleanButton();
    return;
  }
  // A click on the check box itself has been toggled by the list already.
  DWORD pos = GetMessagePos();
  LVHITTESTINFO hit{};
  hit.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  ScreenToClient(ListView1.Handle(), &hit.pt);
  SendMessageA(ListView1.Handle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const bool onCheckBox = hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON);
  const int row = ListView1.Selected();
  if (row >= 0 && !onCheckBox) {
    ListView1.SetItemChecked(row, !ListView1.ItemChecked(row));  // counted in RowCheckChanged
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    it.state = 0;
    SendMessageA(ListView1.Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&it));
    scanner_->ShowSummary();
  }
  UpdateCleanButton();
}

void TMain::ListView1ContextPopup(int x, int y) {
  const bool rows = !ListView1.SelectedRows().empty();
  ListMenu.SetItemEnabled(kMenuSelectAll, bt_selectall.Enabled());
  ListMenu.SetItemEnabled(kMenuUnselectAll, bt_unselectall.Enabled());
  ListMenu.SetItemEnabled(kMenuOpenFolder, rows);
  ListMenu.SetItemEnabled(kMenuCopyPath, rows);
  PopupMenuAt(ListMenu, x, y);
}

void TMain::OpenContainingFolderClick() {
  const std::vector<int> rows = ListView1.SelectedRows();
  if (!rows.empty()) OpenFolderOf(RowFile(rows.front()));
}

// The selected rows' files, one a line, as the clipboard's text.
void TMain::CopyPathClick() {
  std::wstring text;
  for (int row : ListView1.SelectedRows()) {
    if (!text.empty()) text += L"\r\n";
    text += PlainPath(RowFile(row));
  }
  if (text.empty() || !OpenClipboard(Handle())) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* at = GlobalLock(memory)) {
      memcpy(at, text.c_str(), bytes);
      GlobalUnlock(memory);
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void TMain::bt_selectallClick() {
  bt_clean.SetEnabled(true);
  // The flag makes RowCheckChanged return at once. The totals are known without counting, every
  // row and all KB found, so they are set in one go below; without the flag each row would have
  // its size parsed and the summary shown again.
  settingChecks_ = true;
  for (int i = 0; i < ListView1.ItemCount(); ++i) ListView1.SetItemChecked(i, true);
  settingChecks_ = false;
  Scan.SelectedCount = ListView1.ItemCount();
  Scan.SelectedKB = Scan.FoundKB;
  scanner_->ShowSummary();
}

void TMain::bt_unselectallClick() {
  bt_clean.SetEnabled(false);
  settingChecks_ = true;
  for (int i = 0; i < ListView1.ItemCount(); ++i) ListView1.SetItemChecked(i, false);
  settingChecks_ = false;
  Scan.SelectedCount = 0;
  Scan.SelectedKB = 0;
  scanner_->ShowSummary();
}

// ---------------------------------------------------------------- third page

void TMain::Timer1Timer() {
  // Off first, for the same reason as in Timer2Timer: a further tick during the run could start
  // the deletion a second time within itself.
  Timer1.SetEnabled(false);
  run_->Run();
}

void TMain::bt_saveClick() { run_->bt_saveClick(); }

void TMain::bt_repeatClick() { run_->bt_repeatClick(); }

// ---------------------------------------------------------------- the views

void TMain::SetStatus(const std::string& text) {
  StatusBar.SetCaption(text);
  // Paints the strip at once instead of waiting for the message loop. Pause sleeps without
  // handling messages, so a text set just before it might otherwise not be seen. The check lets
  // SetStatus be called before the label has a window.
  if (StatusBar.HandleAllocated()) UpdateWindow(if_status.Handle());
}

void TMain::ProcessMessages() { ui::Application::Instance().ProcessMessages(); }

void TMain::Pause(unsigned milliseconds) { Sleep(milliseconds); }

int TMain::RowCount() { return ListView1.ItemCount(); }

void TMain::AddRow(const std::string& category, const std::wstring& shownPath,
                   const std::string& sizeText, const std::wstring& file) {
  settingChecks_ = true;
  // Each row keeps the number of its file, wherever sorting moves it.
  const int row = ListView1.AddItemW({WideFromAnsi(category), shownPath, WideFromAnsi(sizeText)},
                                     true, static_cast<LPARAM>(rowFiles_.size()));
  settingChecks_ = false;
  if (row >= 0) rowFiles_.push_back(file);
}

bool TMain::IsCategoryChecked(int index) { return OptionBox(index).Checked(); }

std::string TMain::SelectedFolder() { return FolderList1.Logic().CurrentFolder(); }

void TMain::EnableButton(ScanButton button, bool enabled) {
  switch (button) {
    case ScanButton::Back:
      bt_back.SetEnabled(enabled);
      break;
    case ScanButton::StopSearch:
      bt_stopsearch.SetEnabled(enabled);
      break;
    case ScanButton::SelectAll:
      bt_selectall.SetEnabled(enabled);
      break;
    case ScanButton::UnselectAll:
      bt_unselectall.SetEnabled(enabled);
      break;
    case ScanButton::Clean:
      bt_clean.SetEnabled(enabled);
      break;
  }
}

void TMain::SetSummary(const std::string& text) { Panel3.SetCaption(text); }

bool TMain::RowChecked(int row) { return ListView1.ItemChecked(row); }
std::wstring TMain::RowPath(int row) { return ListView1.ItemTextW(row, 1); }
std::string TMain::RowSizeText(int row) { return ListView1.ItemText(row, 2); }
std::wstring TMain::RowFile(int row) {
  if (row < 0 || row >= ListView1.ItemCount()) return std::wstring();
  const auto at = static_cast<size_t>(ListView1.ItemData(row));
  return at < rowFiles_.size() ? rowFiles_[at] : std::wstring();
}

void TMain::SetTaskBold(CleanTask task, bool bold) {
  ui::Label* tasks[] = {&Label15, &Label16, &Label17};
  ui::Label& l = *tasks[static_cast<int>(task)];
  ui::Font f = l.GetFont();
  f.Bold = bold;
  l.SetFont(f);
}

void TMain::ShowTaskCheck(CleanTask task, bool visible) {
  ui::Image* checks[] = {&Check1, &Check2, &Check3};
  checks[static_cast<int>(task)]->SetVisible(visible);
}

int TMain::GaugeMax() { return ProgressBar1.Max(); }
void TMain::SetGaugeMax(int maximum) { ProgressBar1.SetRange(ProgressBar1.Min(), maximum); }
void TMain::SetGaugeProgress(int progress) { ProgressBar1.SetPosition(progress); }

void TMain::AppendReportLine(const std::string& line) { Report.AddLine(line); }
std::vector<std::string> TMain::ReportLines() { return Report.Lines(); }

void TMain::MsgBox(const std::string& title, const std::string& text) {
  DKMsgBox(title.c_str(), text.c_str());
}

void TMain::ShowFirstPage() { Notebook.SetPageIndex(0); }

void TMain::ClearRows() {
  // The list and rowFiles_ have to be emptied together. Otherwise RowFile would still name files
  // of the earlier scan for rows that are no longer listed, and that path is the one the cleaning
  // run deletes.
  ListView1.Clear();
  rowFiles_.clear();
}

}  // namespace cleaner
