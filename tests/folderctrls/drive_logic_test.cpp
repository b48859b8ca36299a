// Drive items, texts, images and drive switching on the test prefix's extra
// drives: D: (a folder labelled DATADISK) and M: (a link whose target is missing).
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include "FolderCtrls.h"
#include "counting_list.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"

namespace {

class Drives : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetLogicalDrives() & (1u << 3) && GetLogicalDrives() & (1u << 12))
        << "needs the drive prefix of make_drive_prefix (run through ctest)";
    SetCurrentDirectoryA("C:\\");
    testsupport::RemoveAll("D:\\Data");
    testsupport::MakeFolder("D:\\Data");
  }
  void TearDown() override {
    keep_.Restore();
    testsupport::RemoveAll("D:\\Data");
  }
  testsupport::CurrentFolderKeeper keep_;
};

// A drive box view that keeps what it was told to show.
struct RecordingBox : IDriveBoxView {
  void ItemsCleared() override {
    letters.clear();
    selected = -1;
  }
  void ItemAdded(const TDriveItem& item) override { letters += item.Text; }
  void SelectionShown(int index) override { selected = index; }
  void TextsChanged() override { ++textChanges; }
  std::string letters;
  int selected = -1, textChanges = 0;
};

// A label reader that counts its reads and names each label after its read.
int labelReads = 0;
std::string CountingLabel(char letter) {
  return std::string(1, letter) + "-read" + std::to_string(++labelReads);
}

std::string Letters(const TDriveBoxLogic& box) {
  std::string out;
  for (const auto& item : box.Items()) {
    EXPECT_EQ(item.Text, std::string(1, static_cast<char>('A' + item.Data)));
    out += item.Text;
  }
  return out;
}

TEST_F(Drives, ItemsTextsAndCase) {
  RecordingBox view;
  TDriveBoxLogic box(&view);
  EXPECT_EQ(box.CurrentDrive(), 'C');  // as the process directory reports it
  box.Start();
  EXPECT_EQ(box.CurrentDrive(), 'c');
  const std::string letters = Letters(box);
  EXPECT_NE(letters.find("CD"), std::string::npos) << letters;
  EXPECT_NE(letters.find('M'), std::string::npos) << letters;
  ASSERT_EQ(box.ItemIndex(), static_cast<int>(letters.find('C')));
  // The view was told every item and shown the selection.
  EXPECT_EQ(view.letters, letters);
  EXPECT_EQ(view.selected, box.ItemIndex());
  const int c = static_cast<int>(letters.find('C')), d = c + 1;
  EXPECT_EQ(box.ItemText(c), "c: ");  // Wine's C: has no label
  EXPECT_EQ(box.ItemText(d), "d: datadisk");
  box.SetTextCase(tcUpperCase);
  EXPECT_EQ(view.textChanges, 1);
  EXPECT_EQ(box.ItemText(d), "D: datadisk");  // labels stay lower case
  EXPECT_EQ(box.CurrentDrive(), 'c');         // not touched by the case setting
}

// A drive query that fails (it answers no drive) still leaves the drive the
// program stands on in the box, selected.
TEST_F(Drives, AFailedDriveQueryStillShowsTheCurrentDrive) {
  struct Restore {
    ~Restore() { DriveMaskQuery = [] { return GetLogicalDrives(); }; }
  } restore;
  int queries = 0;
  DriveMaskQuery = [&queries] {
    ++queries;
    return DWORD(0);
  };
  RecordingBox view;
  TDriveBoxLogic box(&view);
  box.Start();
  EXPECT_GT(queries, 0);
  EXPECT_EQ(Letters(box), "C");
  EXPECT_EQ(view.letters, "C");
  EXPECT_EQ(box.ItemIndex(), 0);
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(box.CurrentDrive(), 'c');
}

TEST_F(Drives, LabelsAreReadOncePerFill) {
  labelReads = 0;
  TDriveBoxLogic box(nullptr, CountingLabel);
  box.Start();
  const int d = static_cast<int>(Letters(box).find('D'));
  EXPECT_EQ(labelReads, 0);  // nothing read before an item is drawn
  EXPECT_EQ(box.ItemText(d), "d: d-read1");
  EXPECT_EQ(box.ItemText(d), "d: d-read1");
  box.SetTextCase(tcUpperCase);
  EXPECT_EQ(box.ItemText(d), "D: d-read1");
  EXPECT_EQ(labelReads, 1);
  box.FillDriveList();
  EXPECT_EQ(box.ItemText(d), "D: d-read2");
  EXPECT_EQ(labelReads, 2);
}

TEST_F(Drives, OpenFolderOnAnotherDriveThroughTheLinkedBox) {
  CountingList list;
  TDriveBoxLogic box;
  int boxChanges = 0;
  box.OnChange = [&] { ++boxChanges; };
  box.SetDirList(&list);
  EXPECT_EQ(list.LinkedDriveBox(), &box);
  list.FillFolderList();
  box.Start();  // the list is already on drive c: nothing changes in it
  EXPECT_EQ(list.fills, 1);
  EXPECT_EQ(list.changes, 0);
  EXPECT_EQ(boxChanges, 1);

  list.OpenFolder("D:\\Data");
  EXPECT_EQ(box.CurrentDrive(), 'd');
  EXPECT_EQ(box.Items()[box.ItemIndex()].Text, "D");
  EXPECT_EQ(boxChanges, 2);
  EXPECT_EQ(list.fills, 2);  // one refill, one notification
  EXPECT_EQ(list.changes, 1);
  ASSERT_EQ(list.CurrentFolder().size(), 7u);
  EXPECT_EQ(list.CurrentFolder().substr(1), ":\\Data");
  EXPECT_EQ(toupper(list.CurrentFolder()[0]), 'D');
  EXPECT_EQ(ProcessCurrentDirectory(), list.CurrentFolder());
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[1].Text, "Data");

  // Choosing drive c in the box moves the list there: one refill, one change.
  box.ChooseItem(static_cast<int>(Letters(box).find('C')));
  EXPECT_EQ(box.CurrentDrive(), 'c');
  EXPECT_EQ(toupper(list.CurrentFolder()[0]), 'C');
  EXPECT_EQ(list.fills, 3);
  EXPECT_EQ(list.changes, 2);
  EXPECT_EQ(boxChanges, 3);
}

TEST_F(Drives, ADriveThatCannotBeMadeCurrentRestoresTheBox) {
  CountingList list;
  RecordingBox view;
  TDriveBoxLogic box(&view);
  box.SetDirList(&list);
  list.FillFolderList();
  box.Start();
  const auto rows = list.Rows().size();
  const std::string folder = list.CurrentFolder(), cwd = ProcessCurrentDirectory();
  const int selected = box.ItemIndex();
  try {
    box.ChooseItem(static_cast<int>(Letters(box).find('M')));
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(std::string(e.what()), SystemErrorText(e.ErrorCode));
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_EQ(box.CurrentDrive(), 'c');
  EXPECT_EQ(box.ItemIndex(), selected);
  EXPECT_EQ(view.selected, selected);  // the window shows the old drive again
  EXPECT_EQ(list.CurrentFolder(), folder);
  EXPECT_EQ(list.Rows().size(), rows);
  EXPECT_EQ(list.changes, 0);
  EXPECT_EQ(ProcessCurrentDirectory(), cwd);

  // The same through OpenFolder of a path on that drive, without a box.
  CountingList alone;
  EXPECT_THROW(alone.OpenFolder("M:\\"), EOSError);
  EXPECT_FALSE(alone.SwitchingDrive());
  EXPECT_EQ(alone.CurrentFolder(), cwd);
}

TEST_F(Drives, VolumeArrivalRefillsAndKeepsTheSelection) {
  labelReads = 0;
  CountingList list;
  RecordingBox view;
  TDriveBoxLogic box(&view, CountingLabel);
  box.SetDirList(&list);
  box.Start();
  int boxChanges = 0;
  box.OnChange = [&] { ++boxChanges; };
  const int d = static_cast<int>(Letters(box).find('D'));
  EXPECT_EQ(box.ItemText(d), "d: d-read1");
  DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_PORT, 0};
  box.DeviceChanged(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&header));
  EXPECT_EQ(boxChanges, 0);  // not a volume: nothing read again
  EXPECT_EQ(box.ItemText(d), "d: d-read1");

  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  int round = 0;
  for (WPARAM event : {WPARAM(DBT_DEVICEARRIVAL), WPARAM(DBT_DEVICEREMOVECOMPLETE)}) {
    view.letters.clear();
    box.DeviceChanged(WM_DEVICECHANGE, event, LPARAM(&volume));
    ++round;
    EXPECT_EQ(box.ItemText(d), "d: d-read" + std::to_string(round + 1));
    EXPECT_EQ(box.Items()[box.ItemIndex()].Text, "C");
    EXPECT_EQ(view.letters, Letters(box));
    EXPECT_EQ(view.selected, box.ItemIndex());
    EXPECT_EQ(boxChanges, round);
  }
  EXPECT_EQ(list.changes, 0);
  box.SetAutoRefresh(false);
  view.letters.clear();
  box.DeviceChanged(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&volume));
  EXPECT_EQ(boxChanges, 2);
  EXPECT_EQ(view.letters, "");
}

TEST_F(Drives, FallbackPicturesHaveTheirTransparentColourPainted) {
  const bool shell = UseShellIcons;
  UseShellIcons = false;
  TImagePair pair;
  BuildImagePair(pair, ShellDriveIcon('d'), DriveBitmapName(GetDriveTypeA("d:\\")),
                 GetSysColor(COLOR_WINDOW));
  UseShellIcons = shell;
  for (int element : {0, 1}) {
    HBITMAP image = pair.Image[element];
    ASSERT_NE(image, nullptr);
    BITMAP info{};
    GetObjectA(image, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 14);  // FC_HARD95
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    const COLORREF want = element ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(GetPixel(dc, 0, 13), want);
    EXPECT_EQ(GetPixel(dc, 0, 0), want);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  for (const char* name : {"FC_HARD", "FC_FLOPPY", "FC_NETWORK", "FC_CDROM", "FC_RAM",
                           "FC_CLOSEDFOLDER", "FC_OPENFOLDER", "FC_CURRENTFOLDER"}) {
    for (const std::string& n : {std::string(name), std::string(name) + "95"}) {
      HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), n.c_str());
      EXPECT_NE(b, nullptr) << n;
      if (b) DeleteObject(b);
    }
  }
}

TEST_F(Drives, ShellIconsGiveBothImagesOfEveryKind) {
  ASSERT_TRUE(UseShellIcons);
  TFolderList list;
  for (TFolderItemKind kind : {ikSubfolder, ikAncestor, ikCurrent}) {
    EXPECT_NE(list.FolderImage(kind).Image[0], nullptr) << kind;
    EXPECT_NE(list.FolderImage(kind).Image[1], nullptr) << kind;
  }
  EXPECT_GE(ShellFolderIcon(true), 0);
  EXPECT_GE(ShellFolderIcon(false), 0);
}

}  // namespace
