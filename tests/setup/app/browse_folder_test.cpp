// The folder dialog in-process: its labels and when OK may be pressed.
#include "browse_folder.h"
#include "id_enum.h"
#include "main_window.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include "ITools.h"
#include "support/current_folder.h"
#include "support/gui.h"
#include "support/msaa.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace testsupport;

namespace {

// Gives each test a folder form built on faked free space and a known current folder. SetUp makes
// two real folders, replaces the global FreeSpaceQuery, moves the process into "big" and only then
// creates the form, because the form takes its first path from the current folder. The tests then
// drive the form's controls directly and read the result from the labels, the OK button and the
// shared state, which the form writes Root and Finished into. TearDown undoes the two process-wide
// changes.
class BrowseFolderTest : public ::testing::Test {
 protected:
  TempDir dir;
  CurrentFolderKeeper keep;
  TRunState state;
  std::unique_ptr<TBrowseFolderForm> form;
  std::string small = dir / "small", big = dir / "big";

  void SetUp() override {
    MakeFolder(small);
    MakeFolder(big);
    // Paths under "small" have 500 bytes free, everything else plenty.
    FreeSpaceQuery = [this](const std::string& path) -> int64_t {
      // rfind with position 0 is a starts-with test, so subfolders of "small" count too. The -1
      // for "Q:" stands for a failed query, which the label shows as "Free 0 GB".
      if (path.rfind(small, 0) == 0) return 500;
      if (path.rfind("Q:", 0) == 0) return -1;
      return int64_t(3) << 30;
    };
    SetCurrentDirectoryA(big.c_str());
    // 1048576 bytes are the 1024 kB on the label; 500 bytes fall short of it and 3 GB exceed it.
    state.MinDiskSpace = 1048576;
    state.Root = "C:\\Original\\";
    form = std::make_unique<TBrowseFolderForm>(state);
    form->CreateForm();
  }
  void TearDown() override {
    // The form goes before the query is put back, and the query must be put back because the
    // lambda holds this fixture's pointer.
    form.reset();
    FreeSpaceQuery = FreeSpaceOf;
    keep.Restore();
  }
  void Show() {
    form->Show();
    PumpMessages(50);
  }
};

}  // namespace

TEST_F(BrowseFolderTest, ShowsTheCurrentFolderAndBothSizes) {
  Show();
  EXPECT_EQ(form->Caption(), "Select Path...");
  EXPECT_EQ(form->Edit1.Text(), big);
  EXPECT_EQ(form->Required.Caption(), "Required 1024 kB");
  EXPECT_EQ(form->Free.Caption(), "Free 3 GB");
  EXPECT_TRUE(form->OKButton.Enabled());
  const LONG_PTR ex = GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongPtrA(form->Handle(), GWL_STYLE) & WS_SYSMENU);
}

TEST_F(BrowseFolderTest, OkFollowsTheSpaceOfTheFolderListNotOfTypedText) {
  SetCurrentDirectoryA(small.c_str());
  // Assigning the new form directly would build it while the old one still existed, so the old one
  // is dropped first.
  form.reset();
  form = std::make_unique<TBrowseFolderForm>(state);
  form->CreateForm();
  Show();
  EXPECT_EQ(form->Free.Caption(), "Free 500 B");
  EXPECT_FALSE(form->OKButton.Enabled());

  form->FolderList1.Logic().OpenFolder(big);
  EXPECT_EQ(form->Edit1.Text(), big);
  EXPECT_EQ(form->Free.Caption(), "Free 3 GB");
  EXPECT_TRUE(form->OKButton.Enabled());
  form->FolderList1.Logic().OpenFolder(small);
  EXPECT_FALSE(form->OKButton.Enabled());

  // Typing changes the label only.
  form->Edit1.SetText(big + "\\typed");
  EXPECT_EQ(form->Free.Caption(), "Free 3 GB");
  EXPECT_FALSE(form->OKButton.Enabled());
  form->Edit1.SetText("Q:\\nowhere");
  EXPECT_EQ(form->Free.Caption(), "Free 0 GB");
}

TEST_F(BrowseFolderTest, OkTakesTheEditTextAsRootAndIgnoresAnEmptyOne) {
  Show();
  form->Edit1.SetText("");
  ASSERT_TRUE(PressButton(form->Handle(), "OK"));
  EXPECT_EQ(state.Root, "C:\\Original\\");
  EXPECT_TRUE(IsWindowVisible(form->Handle()));

  form->Edit1.SetText("C:\\Apps");
  ASSERT_TRUE(PressButton(form->Handle(), "OK"));
  EXPECT_EQ(state.Root, "C:\\Apps\\");
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(state.Finished);
}

TEST_F(BrowseFolderTest, ModalOkAndExit) {
  // ShowModal blocks, so the watcher that presses the button has to exist before the call.
  WindowWatcher watch([](HWND w) {
    if (WindowText(w) == "Select Path...") PressButton(w, "OK");
  });
  EXPECT_EQ(form->ShowModal(), ui::mrOk);
  EXPECT_EQ(state.Root, AddSlash(big));

  WindowWatcher exitWatch([](HWND w) {
    if (WindowText(w) == "Select Path...") PressButton(w, "Exit");
  });
  form->ShowModal();
  EXPECT_TRUE(state.Finished);
  EXPECT_EQ(state.Root, AddSlash(big));
}

// What a screen reader hears of each control of the dialog that takes the focus:
// the boxes named by their labels.
TEST_F(BrowseFolderTest, ScreenReadersHearANameAndARoleForEveryFocusableControl) {
  Show();
  struct Case {
    ui::Control* control;
    std::string name;
    long role;
  } cases[] = {
      {&form->DriveBox1, "Look in:", ROLE_SYSTEM_COMBOBOX},
      {&form->FolderList1, "Browse this folder:", ROLE_SYSTEM_LIST},
      {&form->Edit1, "Browse this folder:", ROLE_SYSTEM_TEXT},
      {&form->OKButton, "OK", ROLE_SYSTEM_PUSHBUTTON},
      {&form->ExitButton, "Exit", ROLE_SYSTEM_PUSHBUTTON},
  };
  for (const Case& c : cases) {
    const Accessible a = ReadAccessible(c.control->Handle());
    ASSERT_TRUE(a.found) << c.name;
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.role, c.role) << c.name;
  }
}

// What a screen reader hears of the setup window's focusable controls and its
// progress bar, which its label names.
TEST(SetupWindowAccess, ScreenReadersHearANameAndARoleForEachControl) {
  TRunState state;
  TMain window(state);
  window.CreateForm();
  const struct {
    ui::Control* control;
    std::string name;
    long role;
  } cases[] = {
      {&window.InstallButton, id::kInstall, ROLE_SYSTEM_PUSHBUTTON},
      {&window.CancelButton, id::kCancel, ROLE_SYSTEM_PUSHBUTTON},
      {&window.ProgressBar, id::kInstallationProgress, ROLE_SYSTEM_PROGRESSBAR},
  };
  for (const auto& c : cases) {
    const Accessible a = ReadAccessible(c.control->Handle());
    ASSERT_TRUE(a.found) << c.name;
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.role, c.role) << c.name;
  }
}
