// The main window driven in-process: real windows, real messages, a fixture tree
// and a fixture "config.set" beside the test program.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>

#include "ITools.h"
#include "about_box.h"
#include "catalogue.h"
#include "dlgkit.h"
#include "cleaner/name_cases.h"
#include "file_mask.h"
#include "folder_listing.h"
#include "id_enum.h"
#include "main_window.h"
#include "settings.h"
#include "settings_dialog.h"
#include "support/current_folder.h"
#include "support/gui.h"
#include "support/msaa.h"
#include "support/temp_dir.h"
#include "TextFormat.h"

using namespace cleaner;
using testsupport::WaitUntil;

namespace {

bool Has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Presses "Ok" on every box that appears and records them.
struct BoxWatch {
  // Pressing happens as soon as a box appears, because the click that raised a modal box does not
  // return until the box is closed. The object therefore has to exist before that click, and it
  // stops watching at the end of its scope.
  testsupport::WindowWatcher watch{[](HWND w) { testsupport::PressButton(w, "Ok"); }};
  size_t Count() const { return watch.Windows().size(); }
  const testsupport::WindowWatcher::Seen& operator[](size_t i) const { return watch.Windows()[i]; }
};

// Each test builds its own folder tree and then opens the window with Open, which ScanFor, RowOf
// and Summary rely on. The window shares the globals Scan, Confirmations and SpecifiedExtension
// with the tests, and it reads and writes files beside the test program, so both are reset around
// each test.
class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::Application::Instance().Initialize();
    ui::Application::Instance().Title = "Quorvel";
    testsupport::SetMessageFilter([](MSG& m) { return ui::Application::Instance().PreTranslate(m); });
  }

  void SetUp() override {
    config_ = AppPath() + "config.set";
    // The settings and the report live beside the test program, so what an interrupted run left
    // there would change the outcome.
    DeleteFileA(config_.c_str());
    DeleteFileA((AppPath() + "Disc Report.txt").c_str());
    // The sizes are chosen around the rounding: 2049 bytes are one more than 2 KB and count as 3,
    // and 1048577 bytes count as 1025 KB but are shown as "1 MB". The capitals in A.TMP and Sub
    // show whether rows are lower-cased.
    root_ = tmp_.path() + "tree";
    testsupport::MakeFolder(root_);
    testsupport::MakeFolder(root_ + "\\Sub");
    testsupport::WriteFile(root_ + "\\A.TMP", std::string(10, 'a'));            // 1 KB
    testsupport::WriteFile(root_ + "\\b.old", std::string(2049, 'b'));          // 3 KB
    testsupport::WriteFile(root_ + "\\keep.txt", "keep");                       // no junk
    testsupport::WriteFile(root_ + "\\Sub\\c.bak", std::string(1048577, 'c'));  // 1 MB
    testsupport::WriteFile(root_ + "\\Sub\\thumbs.db", "");                     // 0 KB
  }

  void TearDown() override {
    // The window goes first, while the scan state and the files it uses are still there. The
    // current folder is put back next, since Windows will not remove a folder that is the current
    // one of a process.
    main_.reset();
    keep_.Restore();
    DeleteFileA(config_.c_str());
    DeleteFileA((AppPath() + "Disc Report.txt").c_str());
    // Scan is global and would carry its counters into the next test.
    Scan = TScanState{};
  }

  // The settings are read while the form is created, so the file has to be written before that. An
  // empty config writes no file and leaves the defaults in force.
  TMain& Open(const std::string& config = "") {
    if (!config.empty()) testsupport::WriteFile(config_, config);
    main_ = std::make_unique<TMain>();
    main_->CreateForm();
    main_->Show();
    // Points the scan at the fixture tree; without it the window would start from the root of the
    // current drive.
    main_->FolderList1.Logic().OpenFolder(root_);
    testsupport::PumpMessages(20);
    return *main_;
  }

  // Checks the option boxes in the list, none else, then scans and waits for the end.
  void ScanFor(std::initializer_list<int> categories) {
    TMain& m = *main_;
    // Setting a box runs the same handler as a user's click. Checking catExtSpec while the
    // extension setting is empty would therefore raise its notice here, and a test that wants it
    // needs a BoxWatch.
    for (int i = 0; i < kCategoryCount; ++i)
      m.OptionBox(i).SetChecked(std::find(categories.begin(), categories.end(), i) !=
                                categories.end());
    // The click returns while the scan is still under way, which is why Busy can be checked right
    // after it; the scan goes on as WaitUntil pumps messages.
    m.bt_continue.Click();
    ASSERT_TRUE(Scan.Busy);
    ASSERT_TRUE(WaitUntil([&] { return m.bt_back.Enabled() && !Scan.Busy; }, 20000));
  }

  // Written out here so that the expected names do not depend on the program's own lower-casing.
  // Other letters are left alone, as in the list.
  std::string Lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }

  // Column 1 holds the whole path in lower case, so the name is given relative to the tree. The
  // result is -1 when no row has it, which callers check before using the index.
  int RowOf(const std::string& name) {
    for (int i = 0; i < main_->ListView1.ItemCount(); ++i)
      if (main_->ListView1.ItemText(i, 1) == Lower(root_ + "\\" + name)) return i;
    return -1;
  }

  std::string Summary() { return main_->Panel3.Caption(); }

  testsupport::TempDir tmp_;
  std::string root_, config_;
  testsupport::CurrentFolderKeeper keep_;
  std::unique_ptr<TMain> main_;
};

TEST_F(MainWindowTest, StartsOnTheFirstPageWithNothingChosen) {
  TMain& m = Open();
  EXPECT_EQ(m.Notebook.PageIndex(), 0);
  EXPECT_TRUE(IsWindowVisible(m.bt_continue.Handle()));
  EXPECT_FALSE(IsWindowVisible(m.ListView1.Handle()));
  for (int i = 0; i < kCategoryCount; ++i) {
    EXPECT_FALSE(m.OptionBox(i).Checked()) << i;
    EXPECT_EQ(m.OptionBox(i).Caption(), CategoryAt(i).caption);
    EXPECT_EQ(m.Descriptions[static_cast<size_t>(i)].Caption(), CategoryAt(i).description);
  }
  EXPECT_EQ(m.StatusBar.Caption(), "Welcome to Quorvel!");
  EXPECT_EQ(Summary(),
            "Objects found [Objects: 0, Size: 0 KB / 0 MB] / [Selected : 0, Size: 0 KB / 0 MB]");
  EXPECT_FALSE(m.bt_stopsearch.Enabled());
  EXPECT_FALSE(m.Check1.Visible());
  EXPECT_FALSE(m.Check3.Visible());
  EXPECT_EQ(m.Caption(), "Quorvel");
  EXPECT_EQ(m.ClientWidth(), 671);
  EXPECT_EQ(m.ClientHeight(), 482);
  // The pictures come from the program's own resources.
  for (ui::Image* img : {&m.imgTemp, &m.imgThumbnails, &m.Image1, &m.Image2, &m.Image3, &m.Check1,
                         &m.Check2, &m.Check3})
    EXPECT_FALSE(img->Empty());
  // The hints are built at creation, from the catalogue.
  EXPECT_EQ(ThumbnailsHint, "Files of type: [thumbs.db]");
  // Settings were loaded: no file gives the defaults.
  EXPECT_TRUE(Confirmations);
  EXPECT_TRUE(SpecifiedExtension.empty());
  // Loading defaults must not write them out; the file first appears with a save.
  EXPECT_FALSE(testsupport::Exists(config_));
  // The folder tree starts on the root of the current drive.
  TMain fresh;
  // A second window is needed because Open has already moved the first one's folder tree to the
  // fixture.
  fresh.CreateForm();
  char drive = fresh.DriveBox1.Logic().CurrentDrive();
  EXPECT_EQ(Lower(fresh.FolderList1.Logic().CurrentFolder()), Lower(std::string(1, drive) + ":\\"));
}

TEST_F(MainWindowTest, PresetsSetTheBoxesThenReport) {
  TMain& m = Open();
  struct Case {
    ui::Button* button;
    std::array<bool, 7> boxes;
    std::vector<std::pair<std::string, std::string>> boxesShown;
  };
  const std::string voidNote =
      "Specified Extension parameter was found left void. No files will be scanned matching a "
      "void filemask.";
  // The cases run in order on one window and build on each other. The first "Set All" turns the
  // extension box on while its setting is empty, so the notice comes before the preset's own
  // message. The second finds the box already on and shows the message alone.
  const Case cases[] = {
      {&m.bt_setall,
       {true, true, true, true, true, true, true},
       {{"Information", voidNote}, {"Information", "All options for Quorvel set."}}},
      // Already checked: no second notice.
      {&m.bt_setall,
       {true, true, true, true, true, true, true},
       {{"Information", "All options for Quorvel set."}}},
      {&m.bt_setdefault,
       {true, false, true, true, true, false, false},
       {{"Information", "Default options for Quorvel set."}}},
      {&m.bt_setnone,
       {false, false, false, false, false, false, false},
       {{"Warning", "No options for Quorvel set."}}},
  };
  // A new watcher for each case starts the count of boxes from zero.
  for (const Case& c : cases) {
    BoxWatch boxes;
    c.button->Click();
    ASSERT_EQ(boxes.Count(), c.boxesShown.size()) << c.button->Caption();
    for (size_t i = 0; i < c.boxesShown.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, c.boxesShown[i].first);
      EXPECT_TRUE(Has(boxes[i].texts, c.boxesShown[i].second)) << c.boxesShown[i].second;
    }
    for (int i = 0; i < kCategoryCount; ++i)
      EXPECT_EQ(m.OptionBox(i).Checked(), c.boxes[static_cast<size_t>(i)])
          << c.button->Caption() << " " << i;
  }
}

TEST_F(MainWindowTest, ExtensionNoticeOnlyWhenTheSettingIsEmpty) {
  TMain& m = Open("[Settings]\r\nSpecifiedExtension=*.txt\r\n");
  EXPECT_EQ(SpecifiedExtension, "*.txt");
  BoxWatch boxes;
  // The box is switched on and off again to show that neither direction raises the notice once a
  // mask is set.
  m.cln_extspec.SetChecked(true);
  m.cln_extspec.SetChecked(false);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainWindowTest, ScanListsTheJunkOfTheSelectedFolder) {
  TMain& m = Open();
  ScanFor({catTemp, catOldBackup, catOldFiles, catThumbnails});
  EXPECT_EQ(m.Notebook.PageIndex(), 1);
  ASSERT_EQ(m.ListView1.ItemCount(), 4);
  struct Row {
    const char* name;
    const char* category;
    const char* size;
  };
  // Rows follow the category order, not the folder order: sub\c.bak stands before b.old because
  // old backups are scanned before old files. An empty file is still listed, with 0 KB.
  const Row rows[] = {{"a.tmp", "Temporary files", "1 KB"},
                      {"sub\\c.bak", "Old backup files", "1 MB"},
                      {"b.old", "Old files", "3 KB"},
                      {"sub\\thumbs.db", "Thumbnails", "0 KB"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.ListView1.ItemText(i, 0), rows[i].category);
    EXPECT_EQ(m.ListView1.ItemText(i, 1), Lower(root_) + "\\" + rows[i].name);
    EXPECT_EQ(m.ListView1.ItemText(i, 2), rows[i].size);
    EXPECT_TRUE(m.ListView1.ItemChecked(i));
  }
  // 1 + 1025 + 3 + 0 KB, all selected.
  EXPECT_EQ(Summary(),
            "Objects found [Objects: 4, Size: 1029 KB / 1 MB] / "
            "[Selected : 4, Size: 1029 KB / 1 MB]");
  // The buttons for the list come on once the scan has ended, and "Stop" goes off.
  EXPECT_EQ(m.StatusBar.Caption(), "Idle");
  EXPECT_TRUE(m.bt_clean.Enabled());
  EXPECT_TRUE(m.bt_selectall.Enabled());
  EXPECT_TRUE(m.bt_unselectall.Enabled());
  EXPECT_TRUE(m.bt_back.Enabled());
  EXPECT_FALSE(m.bt_stopsearch.Enabled());
}

TEST_F(MainWindowTest, ScanWithNothingCheckedFindsNothing) {
  TMain& m = Open();
  // No category is checked, yet the scan still starts and ends, so the status text must explain
  // the empty list and "Clean" must stay off.
  ScanFor({});
  EXPECT_EQ(m.ListView1.ItemCount(), 0);
  EXPECT_EQ(m.StatusBar.Caption(),
            "Quorvel found no items matching the search criteria. Please correct the search "
            "settings.");
  EXPECT_FALSE(m.bt_clean.Enabled());
}

TEST_F(MainWindowTest, StopSearchAndCloseDuringTheScan) {
  TMain& m = Open();
  // Twenty more folders give the scan more to do, so that the timer can fire before it ends.
  for (int i = 0; i < 20; ++i) testsupport::MakeFolder(root_ + "\\Sub\\d" + std::to_string(i));
  // Acts from inside the scan, where it pumps messages.
  bool closeRefused = false, stopped = false;
  ui::Timer during;
  during.SetInterval(50);
  during.OnTimer = [&] {
    // Ticks that come before the scan has started are passed over; the timer stays on and tries
    // again.
    if (!Scan.Busy || !m.bt_stopsearch.Enabled()) return;
    m.Close();
    // Closing is refused while a scan is busy, so the window has to be visible still. This is read
    // at once, before the scan is stopped.
    closeRefused = IsWindowVisible(m.Handle()) != FALSE;
    m.bt_stopsearch.Click();
    stopped = true;
    during.SetEnabled(false);
  };
  // Started before ScanFor, because that call does not return until the scan has ended.
  during.SetEnabled(true);
  ScanFor({catTemp, catOldFiles, catThumbnails});
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(m.StatusBar.Caption(), "Scanning Stopped! Operation was not fully completed.");
  EXPECT_FALSE(m.bt_stopsearch.Enabled());
  // The scan has ended: now the window closes.
  m.if_close.Click();
  EXPECT_FALSE(IsWindowVisible(m.Handle()));
}

// Real mouse clicks through the system's input queue, at a point of the list.
void ClickList(TMain& m, POINT clientPoint, bool shift = false) {
  POINT at = clientPoint;
  // SendInput clicks wherever the cursor is on the screen, so the point has to be turned into
  // screen coordinates.
  ClientToScreen(m.ListView1.Handle(), &at);
  // Other test programs share the screen and the mouse: keep the window on top
  // for the click, and click only once nothing else covers the point.
  SetWindowPos(m.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(m.Handle());
  SetCursorPos(at.x, at.y);
  testsupport::PumpMessages(50);
  EXPECT_TRUE(WaitUntil([&] { return WindowFromPoint(at) == m.ListView1.Handle(); }, 5000));
  // Entries 0 and 3 press and release Shift around the mouse press and release in 1 and 2. A plain
  // click sends just the middle pair, starting at in + 1. Sending them in one call keeps other
  // input from slipping in between.
  INPUT in[4] = {};
  in[0].type = in[3].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[3].ki.wVk = VK_SHIFT;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  in[1].type = in[2].type = INPUT_MOUSE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  if (shift)
    SendInput(4, in, sizeof(INPUT));
  else
    SendInput(2, in + 1, sizeof(INPUT));
  testsupport::PumpMessages(300);
  testsupport::PumpMessages(GetDoubleClickTime() + 50);  // the next click is no double click
  // Gives up the place on top again without taking the focus from whatever has it.
  SetWindowPos(m.Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The centre of a row's path cell, or of its check box.
POINT RowPoint(TMain& m, int row, bool checkBox) {
  RECT r{};
  // The list reads from the left field which part of the row is wanted, so it has to be set before
  // the message is sent.
  r.left = LVIR_BOUNDS;
  SendMessageA(m.ListView1.Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&r));
  const int y = (r.top + r.bottom) / 2;
  if (!checkBox) return {r.left + 200 + 100, y};
  // Where the box sits depends on how the list is drawn, so the row is probed pixel by pixel and
  // the list says which points belong to the check box. The first hit is returned.
  for (int x = r.left; x < r.left + 40; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    SendMessageA(m.ListView1.Handle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.iItem == row && (hit.flags & LVHT_ONITEMSTATEICON)) return hit.pt;
  }
  ADD_FAILURE() << "no check box found on row " << row;
  // The failure is already recorded; this point just lets the caller carry on.
  return {r.left + 8, y};
}

TEST_F(MainWindowTest, CheckMarksKeepTheCountersInStep) {
  TMain& m = Open();
  ScanFor({catTemp, catOldBackup, catOldFiles});
  const int tmp = RowOf("a.tmp"), bak = RowOf("sub\\c.bak"), old = RowOf("b.old");
  ASSERT_GE(tmp, 0);
  ASSERT_GE(bak, 0);
  ASSERT_GE(old, 0);
  // Compares the counters, the panel text and the "Clean" button in one go. The found part stays
  // at 3 objects and 1029 KB in every step, because marks affect the selection and not what was
  // found.
  auto expect = [&](int count, int kb, bool clean, const char* step) {
    EXPECT_EQ(Scan.SelectedCount, count) << step;
    EXPECT_EQ(Scan.SelectedKB, kb) << step;
    EXPECT_EQ(Summary(), Format(id::kSummary, 3, 1029, 1, count, kb, kb / 1024)) << step;
    EXPECT_EQ(m.bt_clean.Enabled(), clean) << step;
  };
  expect(3, 1029, true, "after the scan");

  // A click on a row inverts its mark and leaves it unselected.
  ClickList(m, RowPoint(m, bak, false));
  // The scan added the exact 1025 KB of this file, but unchecking takes off what the row shows. "1
  // MB" is read as 1024 KB, so 1029 - 1024 leaves 5, not 4.
  EXPECT_FALSE(m.ListView1.ItemChecked(bak));
  EXPECT_EQ(m.ListView1.Selected(), -1);
  expect(2, 5, true, "row click");  // the row shows 1 MB: 1024 KB

  // A click below the rows changes no counter.
  RECT last{};
  // Row 2 is the last of the three, so a point 40 pixels below its bottom edge belongs to no row.
  last.left = LVIR_BOUNDS;
  SendMessageA(m.ListView1.Handle(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
  ClickList(m, {last.left + 300, last.bottom + 40});
  expect(2, 5, true, "click on no row");

  // The space bar on a row.
  m.ListView1.SetSelected(tmp);
  // Sent straight to the list, so the key acts on the row just selected whatever window has the
  // focus: 5 - 1 KB leaves 4.
  SendMessageA(m.ListView1.Handle(), WM_KEYDOWN, VK_SPACE, 0);
  SendMessageA(m.ListView1.Handle(), WM_KEYUP, VK_SPACE, 0);
  testsupport::PumpMessages(20);
  EXPECT_FALSE(m.ListView1.ItemChecked(tmp));
  expect(1, 4, true, "space");

  // A click on the row's check box toggles it exactly once.
  ClickList(m, RowPoint(m, old, true));
  EXPECT_FALSE(m.ListView1.ItemChecked(old));
  expect(0, 1, false, "check box click");  // 4 - 3 KB: the totals drift from the rows
  ClickList(m, RowPoint(m, old, true));
  EXPECT_TRUE(m.ListView1.ItemChecked(old));
  expect(1, 4, true, "second check box click");

  // This sets the counters to zero instead of subtracting row by row, which also clears the
  // leftover 1 KB: the total read 4 while the one checked row showed 3 KB.
  m.bt_unselectall.Click();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(m.ListView1.ItemChecked(i));
  expect(0, 0, false, "unselect all");
  ClickList(m, RowPoint(m, tmp, false));
  EXPECT_TRUE(m.ListView1.ItemChecked(tmp));
  expect(1, 1, true, "one row checked again");
  // The total comes back as the exact 1029 KB of the scan, not as the 1 + 1024 + 3 that the row
  // texts would give.
  m.bt_selectall.Click();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.ListView1.ItemChecked(i));
  expect(3, 1029, true, "select all");
}

// Shift with a click selects the rows from the last one chosen, and ticks none;
// Space then ticks or unticks all of them, as the focused one goes, and the
// selection totals follow.
TEST_F(MainWindowTest, AShiftClickSelectsRowsAndSpaceTicksThemAll) {
  TMain& m = Open();
  ScanFor({catTemp, catOldBackup, catOldFiles});
  ASSERT_EQ(m.ListView1.ItemCount(), 3);
  m.ListView1.SetSelected(0);
  SendMessageA(m.ListView1.Handle(), LVM_SETSELECTIONMARK, 0, 0);
  ClickList(m, RowPoint(m, 2, false), true);
  EXPECT_EQ(m.ListView1.SelectedRows(), (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.ListView1.ItemChecked(i)) << i;
  EXPECT_EQ(Scan.SelectedCount, 3);

  struct Step {
    std::vector<int> selected;
    std::vector<bool> checks;
    int count;
  };
  const Step steps[] = {
      {{0, 1, 2}, {false, false, false}, 0},
      {{1, 2}, {false, true, true}, 2},
      {{0, 2}, {false, true, false}, 1},  // the focused row (2) was ticked: both go off
  };
  for (const Step& step : steps) {
    m.ListView1.SelectAll(false);
    for (int row : step.selected) {
      LVITEMA it{};
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      it.state = LVIS_SELECTED | (row == step.selected.back() ? LVIS_FOCUSED : 0);
      SendMessageA(m.ListView1.Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&it));
    }
    m.ListView1.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_SPACE}));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(m.ListView1.ItemChecked(i), step.checks[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(Scan.SelectedCount, step.count);
    EXPECT_EQ(m.bt_clean.Enabled(), step.count > 0);
  }
}

TEST_F(MainWindowTest, BackEmptiesTheListAndTheCounters) {
  TMain& m = Open();
  ScanFor({catTemp, catOldFiles});
  ASSERT_EQ(m.ListView1.ItemCount(), 2);
  m.bt_back.Click();
  EXPECT_EQ(m.Notebook.PageIndex(), 0);
  EXPECT_EQ(m.ListView1.ItemCount(), 0);
  EXPECT_EQ(Summary(),
            "Objects found [Objects: 0, Size: 0 KB / 0 MB] / [Selected : 0, Size: 0 KB / 0 MB]");
  // A fresh scan counts only its own rows.
  ScanFor({catOldFiles});
  EXPECT_EQ(m.ListView1.ItemCount(), 1);
  // Had Back kept the old counters, this would read 3: two from the first scan and one from this
  // one.
  EXPECT_EQ(Scan.FoundCount, 1);
}

TEST_F(MainWindowTest, CleanDeletesTheCheckedFilesReportsSavesAndRepeats) {
  TMain& m = Open();
  ScanFor({catTemp, catOldBackup, catOldFiles, catThumbnails});
  ClickList(m, RowPoint(m, RowOf("b.old"), false));  // keep b.old
  m.bt_clean.Click();
  EXPECT_EQ(m.Notebook.PageIndex(), 2);
  // The cleaning goes on after the click returns. The third check mark is the last to appear, so
  // it serves as the sign that the run is over.
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));

  EXPECT_FALSE(testsupport::Exists(root_ + "\\A.TMP"));
  EXPECT_FALSE(testsupport::Exists(root_ + "\\Sub\\c.bak"));
  EXPECT_FALSE(testsupport::Exists(root_ + "\\Sub\\thumbs.db"));
  EXPECT_TRUE(testsupport::Exists(root_ + "\\b.old"));
  EXPECT_TRUE(testsupport::Exists(root_ + "\\keep.txt"));
  EXPECT_TRUE(m.Check1.Visible());
  EXPECT_TRUE(m.Check2.Visible());
  EXPECT_EQ(m.StatusBar.Caption(), "Quorvel has finished its job!");
  // The bar is sized by the three files still checked, not by the four rows of the list.
  EXPECT_EQ(m.ProgressBar1.Max(), 3);
  EXPECT_EQ(m.ProgressBar1.Position(), 3);
  std::vector<std::string> lines = m.Report.Lines();
  // One date line and 14 fixed lines make 15; the check also guards the use of lines[0] and
  // lines.begin() + 1 below.
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[0].rfind("Report generated ", 0), 0u);
  const std::vector<std::string> expected = {"Quorvel Version 1.2.0.14",
                                             "",
                                             "Status",
                                             "======",
                                             "",
                                             "Total files found: 4",
                                             "Total selected files: 3",
                                             "Files removed from hard disc: 3",
                                             "Errors / Skipped files: 0",
                                             "Freed hard disc space: 1 MB",  // 1 + 1024 + 0 KB
                                             "",
                                             "Files Skipped",
                                             "=============",
                                             ""};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);

  {
    // The inner scope limits the watcher to the save, so its count holds just the box that
    // announces it.
    BoxWatch boxes;
    m.bt_save.Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes[0].caption, "Information");
    const std::string path = AppPath() + "Disc Report.txt";
    EXPECT_TRUE(Has(boxes[0].texts, "Report was successfully saved as \"" + path + "\"."));
    std::string saved = testsupport::ReadFile(path);
    std::string joined;
    // Every line ends in CR LF, the last one included.
    for (const std::string& l : lines) joined += l + "\r\n";
    EXPECT_EQ(saved, joined);
  }

  m.bt_repeat.Click();
  EXPECT_EQ(m.Notebook.PageIndex(), 0);
  EXPECT_EQ(m.ListView1.ItemCount(), 0);
  EXPECT_FALSE(m.Check1.Visible());
  EXPECT_FALSE(m.Check3.Visible());
  EXPECT_EQ(m.StatusBar.Caption(), "Welcome to Quorvel!");
  EXPECT_EQ(m.Report.Lines(), lines);  // the report stays
}

TEST_F(MainWindowTest, FailedDeletionIsAnnouncedWhenConfirmationsAreOn) {
  TMain& m = Open();
  ScanFor({catOldFiles});
  ASSERT_EQ(m.ListView1.ItemCount(), 1);
  DeleteFileA((root_ + "\\b.old").c_str());  // gone before the run
  // Has to be there before the run starts: the error box is modal, and the run would not get past
  // it without someone to press "Ok".
  BoxWatch boxes;
  m.bt_clean.Click();
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  // The box names the file as its row does, in lower case, although the folder on disk may have
  // capitals.
  EXPECT_TRUE(Has(boxes[0].texts, "Could not erase file \"" + Lower(root_) + "\\b.old\"."));
  EXPECT_TRUE(Has(m.Report.Lines(), "Errors / Skipped files: 1"));
}

TEST_F(MainWindowTest, HelpWithoutTheHelpFileShowsTheErrorBox) {
  TMain& m = Open();
  // Removes any help file beside the test program, so that the lookup is sure to fail.
  DeleteFileA((AppPath() + "quorvl.chm").c_str());
  BoxWatch boxes;
  m.bt_help.Click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_TRUE(Has(boxes[0].texts, id::kHelpMissing));
}

// Enter as the keyboard gives it to the focused control, through the dialog keys
// of the program's message loop.
void PressEnterOn(ui::Control& c) {
  c.SetFocus();
  // Posted rather than sent, because a sent message goes straight to the control and skips the
  // message loop where the dialog keys are handled. The 1 is a repeat count of one; the two top
  // bits of 0xC0000001 mark the key as having been down and now being released.
  PostMessageA(c.Handle(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageA(c.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  ui::Application::Instance().ProcessMessages();
}

// Enter where no button has the focus presses the default button of the page
// shown: "Continue >", "Clean >", "Close".
TEST_F(MainWindowTest, EnterPressesTheDefaultButtonOfEachPage) {
  TMain& m = Open();
  BoxWatch boxes;
  m.cln_temp.SetChecked(true);
  PressEnterOn(m.cln_temp);
  EXPECT_EQ(m.Notebook.PageIndex(), 1) << "first page: Continue >";
  EXPECT_TRUE(m.cln_temp.Checked()) << "Enter does not tick the box";
  ASSERT_TRUE(WaitUntil([&] { return m.bt_back.Enabled() && !Scan.Busy; }, 20000));
  ASSERT_GT(m.ListView1.ItemCount(), 0);
  PressEnterOn(m.ListView1);
  EXPECT_EQ(m.Notebook.PageIndex(), 2) << "second page: Clean >";
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
  EXPECT_TRUE(IsWindowVisible(m.Handle()));
  PressEnterOn(m.ProgressBar1);
  EXPECT_FALSE(IsWindowVisible(m.Handle())) << "third page: Enter presses Close";
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainWindowTest, TitleButtonsSitWhereTheWindowTablePutsThem) {
  TMain& m = Open();
  EXPECT_EQ(m.if_minimize.GetBounds().Left, 627);
  EXPECT_EQ(m.if_close.GetBounds().Left, 646);
  EXPECT_EQ(m.if_close.GetBounds().Top, 4);
  // The deepest window at a point just inside the button's corner (looked up, not
  // clicked: a press on the strip beside it would start a window move).
  HWND at = m.Handle();
  POINT p{646 + 1, 4 + 1};
  // Goes down one level at a time. ChildWindowFromPointEx returns the window itself when no child
  // lies at the point, and that ends the loop. Hidden windows are passed over, so a button of
  // another page cannot be found.
  for (HWND child; (child = ChildWindowFromPointEx(at, p, CWP_SKIPINVISIBLE)) && child != at;) {
    // The point is relative to the window being searched, so it is converted before that child is
    // searched in turn.
    MapWindowPoints(at, child, &p, 1);
    at = child;
  }
  EXPECT_EQ(at, m.if_close.Handle());
  m.if_close.Click();
  EXPECT_FALSE(IsWindowVisible(m.Handle()));
}

TEST_F(MainWindowTest, InformationIconsShowTheirTextsAtTheCursor) {
  TMain& m = Open();
  struct Call {
    std::string title, text;
    uint16_t interval, left, top;
  };
  std::vector<Call> calls;
  // Replaces the call that would show the box with one that records its arguments.
  m.DescBox = [&](const std::string& title, const std::string& text, uint16_t interval,
                  uint16_t left, uint16_t top) {
    calls.push_back({title, text, interval, left, top});
  };
  const std::pair<ui::Image*, const std::string*> icons[] = {{&m.imgTemp, &TempHint},
                                                             {&m.imgOldBackup, &OldBackupHint},
                                                             {&m.imgOldFiles, &OldFilesHint},
                                                             {&m.imgExtraJunk, &ExtraJunkHint},
                                                             {&m.imgThumbnails, &ThumbnailsHint}};
  int n = 0;
  for (const auto& [icon, hint] : icons) {
    // Each icon gets a cursor position of its own, 100,200 then 130,210 and so on, so a position
    // kept from an earlier call would be noticed.
    const POINT at{100 + 30 * n, 200 + 10 * n};
    ++n;
    SetCursorPos(at.x, at.y);
    POINT now{};
    GetCursorPos(&now);
    ASSERT_EQ(now.x, at.x);
    // The click lands at 7,7 inside the icon while the cursor is elsewhere, which shows that the
    // box is placed by the cursor and not by the click.
    testsupport::ClickAt(icon->Handle(), 7, 7);
    ASSERT_EQ(calls.size(), static_cast<size_t>(n));
    const Call& c = calls.back();
    EXPECT_EQ(c.title, "Quorvel");
    EXPECT_EQ(c.text, *hint);
    EXPECT_FALSE(c.text.empty());
    EXPECT_EQ(c.interval, 6000);
    EXPECT_EQ(c.left, at.x);
    EXPECT_EQ(c.top, at.y);
  }
}

TEST_F(MainWindowTest, MenusPopUpUnderTheirButtonsAndRunTheirItems) {
  TMain& m = Open();
  TSettings settings;
  TAboutBox about;
  settings.CreateForm();
  about.CreateForm();
  // The menu items open these windows through the pointers in the main window, so both forms are
  // created and set before an item is chosen.
  m.Settings = &settings;
  m.AboutBox = &about;
  struct Popup {
    ui::PopupMenu* menu;
    int x, y;
  };
  std::vector<Popup> popups;
  // Records the request in place of opening the menu, so the test is not held up waiting for a
  // choice. The items are run later through Choose.
  m.PopupMenuAt = [&](ui::PopupMenu& menu, int x, int y) { popups.push_back({&menu, x, y}); };
  RECT r;
  GetWindowRect(m.Handle(), &r);
  m.menu_file.Click();
  m.menu_help.Click();
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[0].menu, &m.FileMenu);
  // The positions are screen coordinates, offset from the corner of the window wherever it happens
  // to stand.
  EXPECT_EQ(popups[0].x, r.left + 8);
  EXPECT_EQ(popups[0].y, r.top + 43);
  EXPECT_EQ(popups[1].menu, &m.HelpMenu);
  EXPECT_EQ(popups[1].x, r.left + 49);
  EXPECT_EQ(popups[1].y, r.top + 43);
  ASSERT_EQ(m.FileMenu.ItemCount(), 3u);
  ASSERT_EQ(m.HelpMenu.ItemCount(), 3u);
  EXPECT_EQ(m.FileMenu.ItemCaption(0), "Settings");
  EXPECT_EQ(m.FileMenu.ItemCaption(2), "Close");
  EXPECT_EQ(m.HelpMenu.ItemCaption(0), "Show Help");
  EXPECT_EQ(m.HelpMenu.ItemCaption(2), "About");

  // Each item shows its window (closed again by the watcher) or runs its action.
  struct Item {
    ui::PopupMenu* menu;
    size_t index;
    const char* window;  // the caption of the window it shows
    const char* button;  // what closes that window
  };
  const Item items[] = {{&m.FileMenu, 0, "Settings", "Close"},
                        {&m.HelpMenu, 2, "About", "Ok"},
                        {&m.HelpMenu, 0, "Error", "Ok"}};
  DeleteFileA((AppPath() + "quorvl.chm").c_str());
  for (const Item& item : items) {
    // The watcher closes each window by its own button, because Choose does not return while a
    // modal window is open.
    testsupport::WindowWatcher watch([&](HWND w) { testsupport::PressButton(w, item.button); });
    item.menu->Choose(item.index);
    ASSERT_EQ(watch.Windows().size(), 1u) << item.window;
    EXPECT_EQ(watch.Windows()[0].caption, item.window);
    EXPECT_TRUE(IsWindowVisible(m.Handle()));
  }
  // Comes last since it closes the main window that the other items need.
  m.FileMenu.Choose(2);
  EXPECT_FALSE(IsWindowVisible(m.Handle())) << "Close";
}

TEST_F(MainWindowTest, TwoCleaningRunsAppendTwoReportsAndTheSavedFileHoldsBoth) {
  TMain& m = Open();
  ScanFor({catTemp});
  m.bt_clean.Click();
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
  const std::vector<std::string> first = m.Report.Lines();
  ASSERT_GE(first.size(), 15u);
  m.bt_repeat.Click();
  // The first run deleted A.TMP, so two new files give the second scan something to find and a
  // count that differs from the first.
  testsupport::WriteFile(root_ + "\\second.tmp", "2");
  testsupport::WriteFile(root_ + "\\third.tmp", "3");
  ScanFor({catTemp});
  ASSERT_EQ(m.ListView1.ItemCount(), 2);
  m.bt_clean.Click();
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
  const std::vector<std::string> both = m.Report.Lines();
  // Both reports have the same length because neither run skipped a file; a skipped name would add
  // two lines. The second date line follows the first report directly, at index first.size().
  ASSERT_EQ(both.size(), 2 * first.size());
  EXPECT_EQ(std::vector<std::string>(both.begin(), both.begin() + first.size()), first);
  EXPECT_EQ(both[first.size()].rfind("Report generated ", 0), 0u);
  // Each report counts its own run: 1 and then 2, not a running total of 3.
  EXPECT_TRUE(Has(both, "Files removed from hard disc: 1"));
  EXPECT_TRUE(Has(both, "Files removed from hard disc: 2"));
  {
    BoxWatch boxes;
    m.bt_save.Click();
    ASSERT_EQ(boxes.Count(), 1u);
  }
  std::string joined;
  for (const std::string& l : both) joined += l + "\r\n";
  EXPECT_EQ(testsupport::ReadFile(AppPath() + "Disc Report.txt"), joined);
}

// Every row shows its file's name as the file system spells it (A to Z
// lower-cased), whole at any length, as the list's wide-character messages give
// it back; the cleaning run then deletes each of them.
TEST_F(MainWindowTest, NamesAreShownAsTheyAreAndCleanedAtAnyLength) {
  // The names are built as wide strings because some of them cannot be written in the code page.
  const std::wstring wideRoot = WideFromAnsi(root_);
  const std::vector<cleanertest::NameCase> cases = cleanertest::NameCases(wideRoot);
  // 5000 bytes are a little under 5 KB and round up to the "5 KB" checked for each row.
  for (const auto& c : cases) ASSERT_TRUE(cleanertest::MakeJunkFile(wideRoot, c.relative, 5000));

  TMain& m = Open();
  ScanFor({catTemp});
  ASSERT_EQ(m.ListView1.ItemCount(), static_cast<int>(cases.size()) + 1);  // and A.TMP
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring shown = LowerAscii(wideRoot + L"\\" + c.relative);
    // The row is found by its text, since the order in which the file system lists the names is
    // not fixed.
    int row = -1;
    for (int i = 0; i < m.ListView1.ItemCount(); ++i)
      if (m.ListView1.ItemTextW(i, 1) == shown) row = i;
    ASSERT_GE(row, 0);
    // Straight from the list, as a screen reader asks it.
    std::wstring text(shown.size() + 16, L'\0');
    LVITEMW item{};
    // The row number travels in the message's first parameter; the structure names the column and
    // the buffer.
    item.iSubItem = 1;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    // The message returns the number of characters copied, and the buffer is cut to that. With 16
    // characters to spare, a row text that is too long shows up as a difference instead of being
    // trimmed to fit.
    text.resize(static_cast<size_t>(SendMessageW(m.ListView1.Handle(), LVM_GETITEMTEXTW,
                                                 static_cast<WPARAM>(row),
                                                 reinterpret_cast<LPARAM>(&item))));
    EXPECT_EQ(text, shown);
    EXPECT_EQ(m.ListView1.ItemText(row, 2), "5 KB");
  }
  BoxWatch boxes;  // a failed deletion's box is pressed, not waited for
  m.bt_clean.Click();
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 30000));
  EXPECT_EQ(boxes.Count(), 0u);
  for (const auto& c : cases)
    EXPECT_FALSE(cleanertest::ExistsW(wideRoot + L"\\" + c.relative)) << c.what << " deleted";
  EXPECT_TRUE(Has(m.Report.Lines(), "Errors / Skipped files: 0"));
  // Five name cases and A.TMP make six, so a case added to NameCases changes this number.
  EXPECT_TRUE(Has(m.Report.Lines(), "Files removed from hard disc: 6"));
}

}  // namespace

// ---------------------------------------------------------------- the keyboard

namespace {

// Gives a window's class and text for failure messages, where a bare handle would say nothing.
std::string NameOf(HWND h) {
  return testsupport::WindowClass(h) + " \"" + testsupport::WindowText(h) + "\"";
}

// Tab from the focused control until the focus comes back to it; the stops in order.
std::vector<HWND> TabCycle(ui::Form& f, WORD held = 0) {
  // The walk ends in one of three ways. Back at the first stop, it is complete. At a stop seen
  // before that is not the first, the focus is circling among some of the controls. After 40
  // presses it is given up. The first stop is compared before the search, as the search would find
  // it too and take it for a trap.
  std::vector<HWND> stops{GetFocus()};
  for (int i = 0; i < 40; ++i) {
    if (!testsupport::TypeKeys(f.Handle(), {VK_TAB}, held)) {
      ADD_FAILURE() << "the window did not come to the front";
      break;
    }
    HWND now = GetFocus();
    if (now == stops.front()) return stops;
    if (std::find(stops.begin(), stops.end(), now) != stops.end()) {
      ADD_FAILURE() << "Tab is trapped at " << NameOf(now);
      return stops;
    }
    stops.push_back(now);
  }
  ADD_FAILURE() << "Tab never came back to where it started";
  return stops;
}

}  // namespace

// The focus left on the hidden "Continue >" made the next key loop for ever in the
// dialog keys. Pressed by key, the button turns the page; the focus goes along.
TEST_F(MainWindowTest, AfterContinueTheFocusIsOnThePageShownAndKeysAreHandled) {
  for (WORD key : {WORD(VK_SPACE), WORD('A'), WORD(VK_RETURN), WORD(VK_TAB), WORD(VK_ESCAPE)}) {
    SCOPED_TRACE(key);
    TMain& m = Open();
    m.cln_temp.SetChecked(true);
    m.bt_continue.SetFocus();
    // Pressed by key and not by Click, because the button then has the focus at the very moment
    // its page is hidden.
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_SPACE}));
    ASSERT_EQ(m.Notebook.PageIndex(), 1);
    HWND focus = GetFocus();
    EXPECT_TRUE(m.CanTakeFocus(focus)) << NameOf(focus);
    // Being able to take the focus is not enough: the control must lie on the page now shown, not
    // in the title strip or the menus.
    EXPECT_TRUE(IsChild(m.Notebook.Page(1).Handle(), focus)) << NameOf(focus);
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    EXPECT_TRUE(m.CanTakeFocus(GetFocus())) << NameOf(GetFocus());
    // The key was typed with the scan just begun, so the scan has to finish before the window is
    // destroyed below.
    ASSERT_TRUE(WaitUntil([&] { return !Scan.Busy; }, 20000));
    // A control disabled while it has the focus hands it on too.
    m.bt_selectall.SetFocus();
    // "Select all" has the focus here, and a disabled window gets no keys, so leaving the focus on
    // it would cut off the keyboard.
    m.bt_selectall.SetEnabled(false);
    EXPECT_TRUE(m.CanTakeFocus(GetFocus())) << NameOf(GetFocus());
    // TearDown runs once, after the whole loop, so the window and the scan state are cleared by
    // hand for the next key.
    main_.reset();
    Scan = TScanState{};
  }
}

TEST_F(MainWindowTest, AtStartTheFirstControlHasTheFocus) {
  TMain& m = Open();
  EXPECT_EQ(GetFocus(), m.DriveBox1.Handle()) << NameOf(GetFocus());
}

// Every page: Tab and Shift+Tab reach each button, the menus and the title strip's
// buttons, and come back where they started; nothing holds them.
TEST_F(MainWindowTest, TabReachesEveryControlOfEachPageAndComesBack) {
  TMain& m = Open();
  const std::vector<ui::Control*> always = {&m.menu_file, &m.menu_help, &m.if_minimize,
                                            &m.if_close};
  // The pages have to be visited in this order: the second is reached by a scan and the third by
  // cleaning what that scan found. Just some of the first page's check boxes and icons are listed.
  struct Page {
    int index;
    std::vector<ui::Control*> controls;
  } pages[] = {
      {0,
       {&m.DriveBox1, &m.FolderList1, &m.cln_temp, &m.imgTemp, &m.cln_startmenu,
        &m.imgThumbnails, &m.cln_extspec, &m.bt_help, &m.bt_setdefault, &m.bt_setall,
        &m.bt_setnone, &m.bt_continue}},
      {1, {&m.ListView1, &m.bt_back, &m.bt_selectall, &m.bt_unselectall, &m.bt_clean}},
      {2, {&m.Report, &m.bt_save, &m.bt_repeat, &m.bt_close}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.index);
    if (page.index == 1) ScanFor({catTemp});
    if (page.index == 2) {
      m.bt_clean.Click();
      ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
    }
    ASSERT_EQ(m.Notebook.PageIndex(), page.index);
    // Gives the walk a known start on the page, whatever had the focus after the page turned.
    page.controls.front()->SetFocus();
    for (WORD held : {WORD(0), WORD(VK_SHIFT)}) {
      SCOPED_TRACE(held ? "Shift+Tab" : "Tab");
      const std::vector<HWND> stops = TabCycle(m, held);
      std::vector<ui::Control*> want = page.controls;
      want.insert(want.end(), always.begin(), always.end());
      for (ui::Control* c : want)
        EXPECT_NE(std::find(stops.begin(), stops.end(), c->Handle()), stops.end())
            << NameOf(c->Handle()) << " is not reached";
      // Looks at the stops the other way round: beside reaching all that is wanted, the walk must
      // not stop at a control that is hidden or disabled.
      for (HWND h : stops) EXPECT_TRUE(m.CanTakeFocus(h)) << NameOf(h);
    }
  }
  // Ctrl+Tab leaves the report as Tab does.
  m.Report.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_TAB}, VK_CONTROL));
  EXPECT_NE(GetFocus(), m.Report.Handle());
}

// Space and Enter press the focused control: buttons, menus, information icons and
// the title strip's buttons; Enter elsewhere presses the default button; Esc does
// what the close button does.
TEST_F(MainWindowTest, SpaceEnterAndEscDoWhatTheyDoInDialogs) {
  TMain& m = Open();
  std::vector<std::string> popups;
  m.PopupMenuAt = [&](ui::PopupMenu& menu, int, int) {
    popups.push_back(&menu == &m.FileMenu ? "File" : &menu == &m.HelpMenu ? "?" : "other");
  };
  struct Desc {
    std::string text;
    POINT at;
  };
  std::vector<Desc> descs;
  m.DescBox = [&](const std::string&, const std::string& text, uint16_t, uint16_t x,
                  uint16_t y) { descs.push_back({text, {x, y}}); };

  for (WORD key : {WORD(VK_SPACE), WORD(VK_RETURN)}) {
    SCOPED_TRACE(key == VK_SPACE ? "Space" : "Enter");
    popups.clear();
    descs.clear();
    m.menu_file.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    m.menu_help.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    EXPECT_EQ(popups, (std::vector<std::string>{"File", "?"}));

    m.imgOldFiles.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].text, OldFilesHint);
    RECT icon;
    GetWindowRect(m.imgOldFiles.Handle(), &icon);
    EXPECT_EQ(descs[0].at.x, icon.left) << "the box opens below the icon pressed";
    EXPECT_EQ(descs[0].at.y, icon.bottom);

    BoxWatch boxes;
    m.bt_setall.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    ASSERT_GE(boxes.Count(), 1u);
    EXPECT_TRUE(Has(boxes[boxes.Count() - 1].texts, "All options for Quorvel set."));
    EXPECT_TRUE(m.cln_thumbnails.Checked());
    m.bt_setnone.Click();
  }

  // Enter on a check box presses the page's default button, "Continue >".
  m.cln_temp.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_RETURN}));
  EXPECT_TRUE(IsWindowVisible(m.Handle()));
  EXPECT_EQ(m.Notebook.PageIndex(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !Scan.Busy; }, 20000));
  m.bt_back.Click();

  m.if_minimize.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_SPACE}));
  EXPECT_TRUE(IsIconic(m.Handle()));
  ShowWindow(m.Handle(), SW_RESTORE);
  testsupport::PumpMessages(50);

  // Esc during a scan presses "Stop Search"; after it, Esc closes the window.
  for (int i = 0; i < kCategoryCount - 1; ++i) m.OptionBox(i).SetChecked(true);
  m.bt_continue.Click();
  ASSERT_TRUE(Scan.Busy);
  // The scan runs inside the message pump: Esc comes from a timer while it runs,
  // as a key typed then reaches the window through the scan's own pumping.
  static TMain* scanning = nullptr;
  scanning = &m;
  const UINT_PTR typer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!scanning->bt_stopsearch.Enabled()) return;
    KillTimer(nullptr, id);
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0xC0000001);
  });
  ASSERT_TRUE(WaitUntil([&] { return !Scan.Busy; }, 20000));
  KillTimer(nullptr, typer);
  EXPECT_EQ(m.StatusBar.Caption(), id::kScanStopped);
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_ESCAPE}));
  EXPECT_FALSE(IsWindowVisible(m.Handle()));
}

// A header click sorts by its column, a second one the other way round; sizes go
// by size, not by text. The rows keep their files where sorting moves them, so
// the cleaning run, which goes by the places shown, deletes the right ones.
TEST_F(MainWindowTest, HeaderClicksSortTheListAndCleaningFollowsTheOrderShown) {
  TMain& m = Open();
  ScanFor({catTemp, catOldBackup, catOldFiles, catThumbnails});
  ASSERT_EQ(m.ListView1.ItemCount(), 4);
  auto column = [&](int c) {
    std::vector<std::string> texts;
    for (int i = 0; i < m.ListView1.ItemCount(); ++i) texts.push_back(m.ListView1.ItemText(i, c));
    return texts;
  };
  auto clickHeader = [&](int c) {
    NMLISTVIEW nm{};
    nm.hdr = {m.ListView1.Handle(), static_cast<UINT_PTR>(m.ListView1.Id()),
              static_cast<UINT>(LVN_COLUMNCLICK)};
    nm.iItem = -1;
    nm.iSubItem = c;
    SendMessageA(GetParent(m.ListView1.Handle()), WM_NOTIFY, m.ListView1.Id(),
                 reinterpret_cast<LPARAM>(&nm));
  };
  clickHeader(2);
  EXPECT_EQ(column(2), (std::vector<std::string>{"0 KB", "1 KB", "3 KB", "1 MB"}));
  clickHeader(2);
  EXPECT_EQ(column(2), (std::vector<std::string>{"1 MB", "3 KB", "1 KB", "0 KB"}));
  clickHeader(1);
  std::vector<std::string> paths = column(1);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << paths.front();
  // Each row still names its own file.
  for (int i = 0; i < 4; ++i) {
    const std::wstring file = static_cast<ICleanView&>(m).RowFile(i);
    EXPECT_EQ(Lower(AnsiFromWide(file.substr(file.find_last_of(L'\\') + 1))),
              paths[static_cast<size_t>(i)].substr(paths[static_cast<size_t>(i)].find_last_of('\\') + 1));
  }
  // Size right-aligned; the path column fills the list: no empty column after Size.
  LVCOLUMNA col{};
  col.mask = LVCF_FMT;
  SendMessageA(m.ListView1.Handle(), LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&col));
  EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
  RECT client;
  GetClientRect(m.ListView1.Handle(), &client);
  int widths = 0;
  for (int c = 0; c < 3; ++c)
    widths += static_cast<int>(SendMessageA(m.ListView1.Handle(), LVM_GETCOLUMNWIDTH, c, 0));
  EXPECT_EQ(widths, client.right);

  // The run reads its rows by their places as shown: each has its own file.
  m.bt_clean.Click();
  ASSERT_TRUE(WaitUntil([&] { return m.Check3.Visible(); }, 20000));
  for (const std::string& p : paths) EXPECT_FALSE(testsupport::Exists(p)) << p;
}

// The list's context menu: right click, Shift+F10 and the Menu key open it; its
// items select, copy the paths of the selected rows and show a file's folder.
TEST_F(MainWindowTest, TheListsContextMenuOpensByMouseAndKeysAndDoesItsItems) {
  TMain& m = Open();
  ScanFor({catTemp, catOldFiles});
  ASSERT_EQ(m.ListView1.ItemCount(), 2);
  std::vector<std::string> menus;
  std::vector<std::vector<bool>> enabled;
  m.PopupMenuAt = [&](ui::PopupMenu& menu, int, int) {
    menus.push_back(&menu == &m.ListMenu ? "list" : "other");
    std::vector<bool> e;
    for (size_t i = 0; i < menu.ItemCount(); ++i) e.push_back(menu.ItemEnabled(i));
    enabled.push_back(e);
  };
  m.ListView1.SetFocus();
  m.ListView1.SetSelected(0);
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_F10}, VK_SHIFT));
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_APPS}));
  SendMessageA(m.ListView1.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m.ListView1.Handle()),
               MAKELPARAM(100, 100));
  EXPECT_EQ(menus, (std::vector<std::string>{"list", "list", "list"}));
  std::vector<std::string> captions;
  for (size_t i = 0; i < m.ListMenu.ItemCount(); ++i) captions.push_back(m.ListMenu.ItemCaption(i));
  EXPECT_EQ(captions, (std::vector<std::string>{"Select All", "Unselect All", "-",
                                                "Open containing folder", "Copy path"}));
  ASSERT_FALSE(enabled.empty());
  EXPECT_TRUE(enabled.back()[TMain::kMenuOpenFolder]);

  m.ListMenu.Choose(TMain::kMenuUnselectAll);
  EXPECT_FALSE(m.ListView1.ItemChecked(0));
  EXPECT_EQ(Scan.SelectedCount, 0);
  m.ListMenu.Choose(TMain::kMenuSelectAll);
  EXPECT_TRUE(m.ListView1.ItemChecked(1));
  EXPECT_EQ(Scan.SelectedCount, 2);

  std::vector<std::wstring> shown;
  m.OpenFolderOf = [&](const std::wstring& file) { shown.push_back(file); };
  m.ListMenu.Choose(TMain::kMenuOpenFolder);
  EXPECT_EQ(shown, (std::vector<std::wstring>{static_cast<ICleanView&>(m).RowFile(0)}));

  m.ListView1.SelectAll(true);
  m.ListMenu.Choose(TMain::kMenuCopyPath);
  ASSERT_TRUE(OpenClipboard(m.Handle()));
  std::wstring copied;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    copied = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  auto plain = [](std::wstring f) { return f.rfind(L"\\\\?\\", 0) == 0 ? f.substr(4) : f; };
  EXPECT_EQ(copied, plain(static_cast<ICleanView&>(m).RowFile(0)) + L"\r\n" + plain(static_cast<ICleanView&>(m).RowFile(1)));

  // Nothing selected: the file items cannot be chosen.
  m.ListView1.SelectAll(false);
  SendMessageA(m.ListView1.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m.ListView1.Handle()),
               MAKELPARAM(100, 100));
  EXPECT_FALSE(enabled.back()[TMain::kMenuOpenFolder]);
  EXPECT_FALSE(enabled.back()[TMain::kMenuCopyPath]);
}

// F10 and a lone Alt put the focus on "File"; Left and Right move between "File"
// and "?", Down opens the menu, Esc goes back. F1 opens the help at the page's or
// the dialog's topic.
TEST_F(MainWindowTest, MenuKeysAndF1) {
  TMain& m = Open();
  std::vector<std::string> popups;
  m.PopupMenuAt = [&](ui::PopupMenu& menu, int, int) {
    popups.push_back(&menu == &m.FileMenu ? "File" : &menu == &m.HelpMenu ? "?" : "other");
  };
  for (WORD key : {WORD(VK_F10), WORD(VK_MENU)}) {
    SCOPED_TRACE(key);
    m.cln_oldfiles.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {key}));
    EXPECT_EQ(GetFocus(), m.menu_file.Handle());
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_RIGHT}));
    EXPECT_EQ(GetFocus(), m.menu_help.Handle());
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_RIGHT}));
    EXPECT_EQ(GetFocus(), m.menu_file.Handle());
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_LEFT}));
    EXPECT_EQ(GetFocus(), m.menu_help.Handle());
    ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_ESCAPE}));
    EXPECT_EQ(GetFocus(), m.cln_oldfiles.Handle()) << "Esc goes back";
    EXPECT_TRUE(IsWindowVisible(m.Handle()));
  }
  m.menu_file.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_DOWN}));
  EXPECT_EQ(popups, (std::vector<std::string>{"File"}));

  std::vector<std::string> topics;
  m.HelpViewer = [&](const std::string&, const std::string& topic) { topics.push_back(topic); };
  testsupport::WriteFile(AppPath() + id::kHelpFile, "help");
  m.cln_temp.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_F1}));
  m.Notebook.SetPageIndex(1);
  m.ListView1.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_F1}));
  m.Notebook.SetPageIndex(0);
  DeleteFileA((AppPath() + id::kHelpFile).c_str());
  EXPECT_EQ(topics, (std::vector<std::string>{id::kHelpFirstPage, id::kHelpSecondPage}));
}

// What a screen reader hears of each control that takes the focus and of the
// pictures that mean something: a name and a role; the ticks of the tasks say
// whether they are done. The frames are no objects of their own.
TEST_F(MainWindowTest, ScreenReadersHearANameAndARoleForEveryFocusableControl) {
  TMain& m = Open();
  TSettings settings;
  settings.CreateForm();
  TAboutBox about;
  about.CreateForm();
  struct Case {
    ui::Control* control;
    std::string name;
    long role;
  };
  const Case cases[] = {
      {&settings._confirmations, "Confirmations", ROLE_SYSTEM_CHECKBUTTON},
      {&settings._specifiedextension, "Specified extension:", ROLE_SYSTEM_TEXT},
      {&settings.bt_ok, "Ok", ROLE_SYSTEM_PUSHBUTTON},
      {&settings.bt_close, "Close", ROLE_SYSTEM_PUSHBUTTON},
      {&settings.if_close, "Close", ROLE_SYSTEM_PUSHBUTTON},
      {&about.bt_ok, "Ok", ROLE_SYSTEM_PUSHBUTTON},
      {&about.if_close, "Close", ROLE_SYSTEM_PUSHBUTTON},
      {&m.DriveBox1, "Select Folder / Drive", ROLE_SYSTEM_COMBOBOX},
      {&m.FolderList1, "Select Folder / Drive", ROLE_SYSTEM_LIST},
      {&m.cln_temp, CategoryAt(0).caption, ROLE_SYSTEM_CHECKBUTTON},
      {&m.imgTemp, std::string("Information: ") + CategoryAt(0).caption, ROLE_SYSTEM_PUSHBUTTON},
      {&m.imgOldBackup, std::string("Information: ") + CategoryAt(1).caption,
       ROLE_SYSTEM_PUSHBUTTON},
      {&m.imgOldFiles, std::string("Information: ") + CategoryAt(2).caption,
       ROLE_SYSTEM_PUSHBUTTON},
      {&m.imgExtraJunk, std::string("Information: ") + CategoryAt(4).caption,
       ROLE_SYSTEM_PUSHBUTTON},
      {&m.imgThumbnails, std::string("Information: ") + CategoryAt(5).caption,
       ROLE_SYSTEM_PUSHBUTTON},
      {&m.bt_continue, "Continue >", ROLE_SYSTEM_PUSHBUTTON},
      {&m.menu_file, "File", ROLE_SYSTEM_PUSHBUTTON},
      {&m.menu_help, "?", ROLE_SYSTEM_PUSHBUTTON},
      {&m.if_minimize, "Minimize", ROLE_SYSTEM_PUSHBUTTON},
      {&m.if_close, "Close", ROLE_SYSTEM_PUSHBUTTON},
      {&m.ListView1, m.Panel3.Caption(), ROLE_SYSTEM_LIST},
      {&m.bt_clean, "Clean >", ROLE_SYSTEM_PUSHBUTTON},
      {&m.Report, "Report", ROLE_SYSTEM_TEXT},
      {&m.ProgressBar1, "Progress", ROLE_SYSTEM_PROGRESSBAR},
      {&m.Check1, id::kTaskList, ROLE_SYSTEM_CHECKBUTTON},
      {&m.Check3, id::kTaskReport, ROLE_SYSTEM_CHECKBUTTON},
      {&m.bt_close, "Close", ROLE_SYSTEM_PUSHBUTTON},
  };
  for (const Case& c : cases) {
    const testsupport::Accessible a = testsupport::ReadAccessible(c.control->Handle());
    ASSERT_TRUE(a.found) << c.name;
    EXPECT_EQ(a.name, c.name) << NameOf(c.control->Handle());
    EXPECT_EQ(a.role, c.role) << c.name;
  }
  // A tick is checked once its task is done (it shows).
  EXPECT_FALSE(testsupport::ReadAccessible(m.Check2.Handle()).state & STATE_SYSTEM_CHECKED);
  m.Check2.Show();
  EXPECT_TRUE(testsupport::ReadAccessible(m.Check2.Handle()).state & STATE_SYSTEM_CHECKED);
  // Frames and lines have no window: nothing nameless to meet.
  for (const testsupport::ChildInfo& c : testsupport::ChildWindows(m.Handle())) {
    ui::Control* control = ui::Control::FromHandle(c.hwnd);
    EXPECT_FALSE(dynamic_cast<ui::Shape*>(control) || dynamic_cast<ui::Bevel*>(control));
  }
  EXPECT_TRUE(m.if_left.IsGraphic());
  EXPECT_TRUE(m.if_downspine.IsGraphic());
}

// The dialogs are dialogs to a screen reader while they are shown.
TEST_F(MainWindowTest, SettingsAboutAndTheMessageBoxAreDialogs) {
  TMain& m = Open();
  TSettings settings;
  settings.CreateForm();
  TAboutBox about;
  about.CreateForm();
  std::vector<std::pair<std::string, long>> seen;
  testsupport::WindowWatcher watch([&](HWND w) {
    const testsupport::Accessible a = testsupport::ReadAccessible(w);
    seen.emplace_back(testsupport::WindowText(w), a.role);
    PostMessageA(w, WM_CLOSE, 0, 0);
  });
  settings.ShowModal();
  about.ShowModal();
  DKMsgBox("Warning", "Disk is full");
  (void)m;
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, long>>{{"Settings", ROLE_SYSTEM_DIALOG},
                                                             {"About", ROLE_SYSTEM_DIALOG},
                                                             {"Warning", ROLE_SYSTEM_DIALOG}}));
}

// Alt+Space opens the system menu of the borderless window: Move, Minimize and
// Close; its Close does what the close button does.
TEST_F(MainWindowTest, TheBorderlessWindowsHaveASystemMenu) {
  TMain& m = Open();
  TSettings settings;
  settings.CreateForm();
  auto items = [](HWND w) {
    std::vector<UINT> ids;
    HMENU menu = GetSystemMenu(w, FALSE);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      // The system's commands only: Wine adds an item of its own.
      const UINT id = GetMenuItemID(menu, i) & 0xFFF0;
      for (UINT known : {SC_SIZE, SC_MOVE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE})
        if (id == known) ids.push_back(id);
    }
    return ids;
  };
  EXPECT_EQ(items(m.Handle()), (std::vector<UINT>{SC_MOVE, SC_MINIMIZE, SC_CLOSE}));
  EXPECT_EQ(items(settings.Handle()), (std::vector<UINT>{SC_MOVE, SC_CLOSE}));

  std::vector<std::string> menus;
  testsupport::WindowWatcher watch([&](HWND w) {
    menus.push_back(testsupport::WindowClass(w));
    EndMenu();
  });
  m.cln_temp.SetFocus();
  ASSERT_TRUE(testsupport::TypeKeys(m.Handle(), {VK_SPACE}, VK_MENU));
  testsupport::PumpMessages(100);
  EXPECT_EQ(menus, (std::vector<std::string>{"#32768"}));
  EXPECT_FALSE(m.cln_temp.Checked()) << "the Space went to the menu";

  SendMessageA(m.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(m.Handle()));
  ShowWindow(m.Handle(), SW_RESTORE);
  SendMessageA(m.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindowVisible(m.Handle()));
}

// In a menu popped up from "File", Right closes it and opens the "?" menu, as the
// arrows go through a menu bar; Esc then closes that one.
TEST_F(MainWindowTest, ArrowsGoFromOneMenuOfTheBarToTheNext) {
  TMain& m = Open();
  static std::vector<std::string> popped;
  popped.clear();
  m.PopupMenuAt = [&](ui::PopupMenu& menu, int x, int y) {
    popped.push_back(&menu == &m.FileMenu ? "File" : &menu == &m.HelpMenu ? "?" : "other");
    menu.Popup(m.Handle(), x, y);
  };
  // Keys for the shown menus come from a timer: the menu's own loop runs meanwhile.
  static size_t typed = 0;
  static int waited = 0;
  typed = 0;
  waited = 0;
  const UINT_PTR typer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return;
    if (typed >= popped.size()) {
      if (++waited > 30) EndMenu();  // the key did nothing: no test may hang on it
      return;
    }
    typed = popped.size();
    waited = 0;
    const WPARAM key = popped.size() == 1 ? VK_RIGHT : VK_ESCAPE;
    PostMessageA(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageA(GetFocus(), WM_KEYUP, key, 0xC0000001);
  });
  m.menu_file.SetFocus();
  m.menu_file.Click();
  KillTimer(nullptr, typer);
  EXPECT_EQ(popped, (std::vector<std::string>{"File", "?"}));
  EXPECT_EQ(GetFocus(), m.menu_help.Handle());
}
