// The drive box and folder list as windows: their own strings, item heights, and
// choosing, double-clicking and Enter driven by real messages.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include <memory>

#include "demo_form.h"
#include "support/current_folder.h"

namespace {

// Asks the window itself by message, so the result can be held against the logic's own item list.
// An error count of -1 runs no loop and gives an empty vector. The text messages take no buffer
// length, so each string must fit in 299 characters and its terminator.
std::vector<std::string> ListStrings(HWND h, UINT countMsg, UINT textMsg) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessageA(h, countMsg, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[300] = {0};
    SendMessageA(h, textMsg, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The folder keeper is a member, so it is built before SetUp changes the current folder, and it is
// declared before the form, so it also outlives it.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    // The form is built after this because the tests expect its controls to open on this folder.
    SetCurrentDirectoryA("C:\\windows");
    ui::Application::Instance().Initialize();
    form_ = std::make_unique<TFolderDemo>();
    // Set between construction and Show: a change raised while the form is shown is counted, one
    // raised in its constructor is not.
    form_->FolderList1.Logic().OnChange = [this] { ++changes_; };
    form_->Show();
    ui::Application::Instance().ProcessMessages();
  }
  void TearDown() override {
    // The form goes first, while the counter its OnChange writes to still exists and before the
    // current folder moves back.
    form_.reset();
    keep_.Restore();
  }
  std::vector<std::string> Rows() {
    return ListStrings(form_->FolderList1.Handle(), LB_GETCOUNT, LB_GETTEXT);
  }
  testsupport::CurrentFolderKeeper keep_;
  std::unique_ptr<TFolderDemo> form_;
  int changes_ = 0;
};

TEST_F(Controls, ItemsAreTheWindowsOwnStrings) {
  TFolderDemo& f = *form_;
  const auto letters = ListStrings(f.DriveBox1.Handle(), CB_GETCOUNT, CB_GETLBTEXT);
  // Both lists are indexed together below, which is only valid when their sizes match.
  ASSERT_EQ(letters.size(), f.DriveBox1.Logic().Items().size());
  // Checked before indexing: an empty box must fail here, not crash the program.
  ASSERT_FALSE(letters.empty()) << "the drive box lists no drive";
  ASSERT_GE(f.DriveBox1.Logic().ItemIndex(), 0);
  ASSERT_LT(static_cast<size_t>(f.DriveBox1.Logic().ItemIndex()), letters.size());
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(letters[i], f.DriveBox1.Logic().Items()[i].Text);
    EXPECT_EQ(SendMessageA(f.DriveBox1.Handle(), CB_GETITEMDATA, i, 0),
              f.DriveBox1.Logic().Items()[i].Data);
  }
  EXPECT_EQ(letters[f.DriveBox1.Logic().ItemIndex()], "C");
  EXPECT_EQ(SendMessageA(f.DriveBox1.Handle(), CB_GETCURSEL, 0, 0), f.DriveBox1.Logic().ItemIndex());
  EXPECT_EQ(f.DriveBox1.Logic().CurrentDrive(), 'c');
  const auto rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "C:\\");
  EXPECT_EQ(rows[1], "windows");
  EXPECT_EQ(SendMessageA(f.FolderList1.Handle(), LB_GETITEMDATA, 1, 0), ikCurrent);
  EXPECT_EQ(SendMessageA(f.FolderList1.Handle(), LB_GETCURSEL, 0, 0), 1);
  // Needs a subfolder in C:\windows; with only two rows the message returns LB_ERR instead of the
  // row's data.
  EXPECT_EQ(SendMessageA(f.FolderList1.Handle(), LB_GETITEMDATA, 2, 0), ikSubfolder);
  // Filling the list at the start must not count as a change of folder.
  EXPECT_EQ(changes_, 0);
}

TEST_F(Controls, ItemHeightsFollowTheFont) {
  TFolderDemo& f = *form_;
  for (int points : {8, 15}) {
    ui::Font font;
    font.Size = points;
    f.DriveBox1.SetFont(font);
    f.FolderList1.SetFont(font);
    // A negative height asks for character height rather than cell height. The test measures a
    // font of its own, so the expected heights do not come from the controls.
    HFONT h = CreateFontA(-font.PixelHeight(), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                          0, 0, font.Name.c_str());
    const int line = FontLineHeight(h);
    DeleteObject(h);
    const int box = static_cast<int>(SendMessageA(f.DriveBox1.Handle(), CB_GETITEMHEIGHT, 0, 0));
    const int list = static_cast<int>(SendMessageA(f.FolderList1.Handle(), LB_GETITEMHEIGHT, 0, 0));
    // The box adds 2 to the line and both have a floor of 16: a line of 13 gives 16 and 16, 15
    // gives 17 and 16, 24 gives 26 and 24.
    EXPECT_EQ(box, std::max(line + 2, 16)) << points << " pt, line " << line;
    EXPECT_EQ(list, std::max(line, 16)) << points << " pt, line " << line;
    // The new font must leave the chosen drive and its text as they were.
    const int shown = static_cast<int>(SendMessageA(f.DriveBox1.Handle(), CB_GETCURSEL, 0, 0));
    ASSERT_GE(shown, 0);
    EXPECT_EQ(ListStrings(f.DriveBox1.Handle(), CB_GETCOUNT, CB_GETLBTEXT)[shown], "C");
  }
}

TEST_F(Controls, ChoosingADriveAndOpeningRows) {
  TFolderDemo& f = *form_;
  HWND box = f.DriveBox1.Handle(), list = f.FolderList1.Handle();
  const auto letters = ListStrings(box, CB_GETCOUNT, CB_GETLBTEXT);
  // When no D is listed, find returns the end and d equals the size, which the assertion below
  // catches.
  const int d = static_cast<int>(std::find(letters.begin(), letters.end(), "D") - letters.begin());
  ASSERT_LT(d, static_cast<int>(letters.size())) << "needs the drive prefix (run through ctest)";
  // What a user's choice in the drop-down sends to the form.
  SendMessageA(box, CB_SETCURSEL, d, 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is sent by hand.
  SendMessageA(f.Handle(), WM_COMMAND, MAKEWPARAM(f.DriveBox1.Id(), CBN_SELCHANGE), LPARAM(box));
  EXPECT_EQ(f.DriveBox1.Logic().CurrentDrive(), 'd');
  EXPECT_EQ(toupper(f.FolderList1.Logic().CurrentFolder()[0]), 'D');
  EXPECT_EQ(changes_, 1);
  // The OnChange set in SetUp only counts, so it is not what fills this caption.
  EXPECT_EQ(f.Label1.Caption(), f.FolderList1.Logic().CurrentFolder());

  // Double-click on a sub-folder row enters it; on the current row nothing happens.
  CreateDirectoryA("D:\\Data", nullptr);
  // The folder was made behind the list's back, so the rows are read again before Data is looked
  // up.
  f.FolderList1.Logic().FillFolderList();
  const auto rows = Rows();
  const int data = static_cast<int>(std::find(rows.begin(), rows.end(), "Data") - rows.begin());
  ASSERT_LT(data, static_cast<int>(rows.size()));
  RECT r;
  // The rectangle is in client coordinates, as the mouse messages below expect.
  SendMessageA(list, LB_GETITEMRECT, data, LPARAM(&r));
  // A real double-click arrives as down, up, double-click, up, so the whole series is sent.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 30, r.top + 2));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 30, r.top + 2));
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 30, r.top + 2));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 30, r.top + 2));
  // The first character is dropped because the case of the drive letter does not matter here.
  EXPECT_EQ(f.FolderList1.Logic().CurrentFolder().substr(1), ":\\Data");
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"d:\\", "Data"}));
  // With rows 16 high, y = 18 lies 2 pixels into row 1, which is now Data, the current folder.
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 30, 2 + 16));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 30, 2 + 16));
  EXPECT_EQ(changes_, 2);

  // Enter on row 0 goes to the root, through the dialog keys of the message loop.
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  // Posted, not sent: a sent message would go straight to the list's window procedure and bypass
  // the message loop.
  PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
  ui::Application::Instance().ProcessMessages();
  EXPECT_EQ(f.FolderList1.Logic().CurrentFolder().substr(1), ":\\");
  EXPECT_EQ(changes_, 3);
  // Done after the list has returned to the root, since Windows refuses to remove a folder that is
  // a process's current one.
  RemoveDirectoryA("D:\\Data");
}

}  // namespace

namespace {

// The colour of an image's corner pixel (the transparent colour painted in).
COLORREF CornerOf(HBITMAP image) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  BITMAP info{};
  GetObjectA(image, sizeof info, &info);
  // Row 0 is the top, so this reads the bottom left pixel, y = 15 in an image 16 high.
  COLORREF c = GetPixel(dc, 0, info.bmHeight - 1);
  // The bitmap belongs to the caller and is deselected before the DC goes, so that it can be used
  // elsewhere again.
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST_F(Controls, SystemColourChangeSentToTheFormRebuildsThePictures) {
  TFolderDemo& f = *form_;
  UpdateWindow(f.Handle());
  // RDW_UPDATENOW paints before the call returns, so the drive's picture is known by the next
  // line.
  RedrawWindow(f.DriveBox1.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_NE(f.DriveBox1.DriveImagesKnown(), 0u) << "the shown drive is drawn with its picture";
  const HBITMAP before = f.FolderList1.FolderImage(ikCurrent).Image[1];
  ASSERT_NE(before, nullptr);
  // Only top-level windows get the system's message; the form passes it on.
  SendMessageA(f.Handle(), WM_SYSCOLORCHANGE, 0, 0);
  // The drive box drops its pictures and waits for a paint, while the folder list already hands
  // out a new one.
  EXPECT_EQ(f.DriveBox1.DriveImagesKnown(), 0u);
  EXPECT_NE(f.FolderList1.FolderImage(ikCurrent).Image[1], before);
  EXPECT_NE(f.FolderList1.FolderImage(ikCurrent).Image[1], nullptr);
  // The next paint draws the drive again, with fresh pictures.
  RedrawWindow(f.DriveBox1.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(f.DriveBox1.DriveImagesKnown(), 0u);
}

TEST_F(Controls, AColourSetThroughTheBaseRebuildsThePictures) {
  TFolderDemo& f = *form_;
  const bool shell = UseShellIcons;
  UseShellIcons = false;  // the bitmaps: their transparent corner shows the colour
  const COLORREF teal = RGB(0, 128, 128);
  // Called through the base pointer, so a SetColor that a control merely hid would not be reached.
  for (ui::Control* c :
       {static_cast<ui::Control*>(&f.DriveBox1), static_cast<ui::Control*>(&f.FolderList1)})
    c->SetColor(teal);
  RedrawWindow(f.DriveBox1.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Put back after the paint that needs the bitmaps and before the assertions, whose early return
  // would leave the global changed for later tests.
  UseShellIcons = shell;
  const int drive = f.DriveBox1.Logic().Items()[f.DriveBox1.Logic().ItemIndex()].Data;
  ASSERT_NE(f.DriveBox1.DriveImage(drive).Image[0], nullptr);
  EXPECT_EQ(CornerOf(f.DriveBox1.DriveImage(drive).Image[0]), teal);
  ASSERT_NE(f.FolderList1.FolderImage(ikSubfolder).Image[0], nullptr);
  EXPECT_EQ(CornerOf(f.FolderList1.FolderImage(ikSubfolder).Image[0]), teal);
}

// A form with two drive boxes: each hooks the main window for device changes.
class TwoBoxes : public ui::Form {
 public:
  // The form's window is created before the boxes that go on it, and each OnChange is set before
  // Create so that changes during creation count too.
  TwoBoxes() {
    CreateForm();
    first.Logic().OnChange = [this] { ++firstChanges; };
    first.Create(*this, 10, 10, 200, 22);
    second = std::make_unique<TDriveBox>();
    second->Logic().OnChange = [this] { ++secondChanges; };
    second->Create(*this, 10, 40, 200, 22);
  }
  TDriveBox first;
  // Held by pointer so that a test can destroy this box while the form and the other box live on.
  std::unique_ptr<TDriveBox> second;
  int firstChanges = 0, secondChanges = 0;
};

TEST_F(Controls, EveryDriveBoxSeesDeviceChangesUntilItIsGone) {
  TwoBoxes form;
  DEV_BROADCAST_VOLUME volume{};
  // The drive mask stays zero, so the message names no particular drive.
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  auto arrive = [&] {
    SendMessageA(form.Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&volume));
  };
  // Creating the boxes may already have raised changes, so the counts are compared with these
  // starting values.
  const int first = form.firstChanges, second = form.secondChanges;
  arrive();
  EXPECT_EQ(form.firstChanges, first + 1);
  EXPECT_EQ(form.secondChanges, second + 1);
  // Destroying one box leaves the other's hook in place.
  form.second.reset();
  arrive();
  // One change for each of the two arrivals, the second with the other box already gone.
  EXPECT_EQ(form.firstChanges, first + 2);
}

}  // namespace
