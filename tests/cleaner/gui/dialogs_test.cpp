// The settings dialog and the About box, shown modally and driven by their captions.
#include <gtest/gtest.h>

#include <algorithm>

#include "ITools.h"
#include "about_box.h"
#include "dlgkit.h"
#include "main_window.h"
#include "settings.h"
#include "settings_dialog.h"
#include "support/gui.h"
#include "support/temp_dir.h"

using namespace cleaner;

namespace {

// Each test gets a new dialog and starts with no settings file. The dialog edits the global
// settings, so the order is to load them, show the dialog, act on it, and then look at the globals
// and at the file.
class SettingsDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::Application::Instance().Initialize();
    // The test pumps messages itself, so it hands each one to the application first; without that,
    // Tab, Enter and Esc would not act as dialog keys.
    testsupport::SetMessageFilter([](MSG& m) { return ui::Application::Instance().PreTranslate(m); });
  }
  void SetUp() override {
    config_ = AppPath() + "config.set";
    DeleteFileA(config_.c_str());
    dlg_.CreateForm();
  }
  void TearDown() override {
    // The file goes first, so that the reload finds none and puts the globals back to their
    // defaults for the next test.
    DeleteFileA(config_.c_str());
    LoadSettings();
  }
  // Shows the dialog modally; act runs once it is on screen.
  void ShowAnd(const std::function<void()>& act) {
    // The watcher also reports other windows, such as an error box raised by act. The flag is set
    // before act runs because act may pump messages and bring the watcher back in here.
    bool acted = false;
    testsupport::WindowWatcher watch([&](HWND w) {
      if (w != dlg_.Handle() || acted) return;
      acted = true;
      act();
    });
    // Returns once the dialog is closed, so every act has to end by closing it.
    dlg_.ShowModal();
    ASSERT_TRUE(acted);
  }
  std::string config_;
  TSettings dlg_;
};

TEST_F(SettingsDialogTest, LooksAsDesigned) {
  EXPECT_EQ(dlg_.Caption(), "Settings");
  EXPECT_EQ(dlg_.ClientWidth(), 371);
  EXPECT_EQ(dlg_.ClientHeight(), 331);
  EXPECT_FALSE(dlg_.Image1.Empty());
  // This box just displays the stored value; the user cannot change it here.
  EXPECT_FALSE(dlg_._autolaunchostrand.Enabled());
}

TEST_F(SettingsDialogTest, OkStoresWhatWasTyped) {
  LoadSettings();
  ShowAnd([&] {
    EXPECT_TRUE(dlg_._confirmations.Checked());
    EXPECT_TRUE(dlg_._autolaunchostrand.Checked());
    EXPECT_EQ(dlg_._specifiedextension.Text(), "");
    dlg_._confirmations.SetChecked(false);
    dlg_._specifiedextension.SetText("*.log");
    EXPECT_TRUE(testsupport::PressButton(dlg_.Handle(), "Ok"));
  });
  EXPECT_FALSE(IsWindowVisible(dlg_.Handle()));
  EXPECT_FALSE(Confirmations);
  EXPECT_EQ(SpecifiedExtension, "*.log");
  char buf[64];
  // The fallback "?" tells a key that was not written from one written with an empty or zero
  // value.
  GetPrivateProfileStringA("Settings", "Confirmations", "?", buf, sizeof buf, config_.c_str());
  EXPECT_STREQ(buf, "0");
  GetPrivateProfileStringA("Settings", "AutolaunchOstrand", "?", buf, sizeof buf, config_.c_str());
  // The disabled box is saved along with the rest, with the value it was loaded with.
  EXPECT_STREQ(buf, "1");
  GetPrivateProfileStringA("Settings", "SpecifiedExtension", "?", buf, sizeof buf, config_.c_str());
  EXPECT_STREQ(buf, "*.log");
}

TEST_F(SettingsDialogTest, CloseForgetsTheEditsAndWritesNothing) {
  LoadSettings();
  ShowAnd([&] {
    dlg_._specifiedextension.SetText("*.bak");
    dlg_._confirmations.SetChecked(false);
    EXPECT_TRUE(testsupport::PressButton(dlg_.Handle(), "Close"));
  });
  EXPECT_FALSE(IsWindowVisible(dlg_.Handle()));
  EXPECT_TRUE(Confirmations);
  EXPECT_EQ(SpecifiedExtension, "");
  // Loading the defaults and closing must not create the file either.
  EXPECT_FALSE(testsupport::Exists(config_));
  // Reopened, it shows the stored values again.
  ShowAnd([&] {
    EXPECT_EQ(dlg_._specifiedextension.Text(), "");
    EXPECT_TRUE(dlg_._confirmations.Checked());
    dlg_.if_close.Click();
  });
  EXPECT_FALSE(IsWindowVisible(dlg_.Handle()));
}

// From the keyboard: the first setting has the focus, Tab reaches every control
// that can take it, Esc is "Close" and Enter is "Ok".
TEST_F(SettingsDialogTest, EscIsCloseAndEnterIsOk) {
  LoadSettings();
  ShowAnd([&] {
    EXPECT_EQ(GetFocus(), dlg_._confirmations.Handle());
    // Collects the controls in Tab order until the focus returns to the first. The limit of ten
    // presses ends the walk if it does not come back, and the check after the loop then fails.
    std::vector<HWND> stops{GetFocus()};
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(testsupport::TypeKeys(dlg_.Handle(), {VK_TAB}));
      if (GetFocus() == stops.front()) break;
      stops.push_back(GetFocus());
    }
    EXPECT_EQ(GetFocus(), stops.front()) << "Tab came back";
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &dlg_._specifiedextension, &dlg_.bt_ok, &dlg_.bt_close, &dlg_.if_close})
      EXPECT_NE(std::find(stops.begin(), stops.end(), c->Handle()), stops.end())
          << testsupport::WindowText(c->Handle()) << " not in " << [&] {
               // The list of stops is put together just when the check fails, since the streamed
               // message is not evaluated otherwise.
               std::string all;
               for (HWND h : stops)
                 all += "[" + testsupport::WindowClass(h) + " " + testsupport::WindowText(h) + "]";
               return all;
             }();
    dlg_._specifiedextension.SetText("*.bak");
    ASSERT_TRUE(testsupport::TypeKeys(dlg_.Handle(), {VK_ESCAPE}));
  });
  EXPECT_FALSE(IsWindowVisible(dlg_.Handle()));
  EXPECT_EQ(SpecifiedExtension, "");
  EXPECT_FALSE(testsupport::Exists(config_));
  ShowAnd([&] {
    dlg_._specifiedextension.SetText("*.log");
    // The focus is in the edit field, not on a button, so Enter has to reach "Ok" as the default
    // button.
    dlg_._specifiedextension.SetFocus();
    ASSERT_TRUE(testsupport::TypeKeys(dlg_.Handle(), {VK_RETURN}));
  });
  EXPECT_FALSE(IsWindowVisible(dlg_.Handle()));
  EXPECT_EQ(SpecifiedExtension, "*.log");
}

TEST_F(SettingsDialogTest, AutolaunchSurvivesEverySave) {
  // Any non-zero number counts as on, so 5 shows a checked box and is written back as 1. The zero
  // belongs to the disabled box and has to come through the save unchanged.
  testsupport::WriteFile(config_, "[Settings]\r\nAutolaunchOstrand=0\r\nConfirmations=5\r\n");
  LoadSettings();
  ShowAnd([&] {
    EXPECT_FALSE(dlg_._autolaunchostrand.Checked());
    EXPECT_TRUE(dlg_._confirmations.Checked());
    EXPECT_FALSE(IsWindowEnabled(dlg_._autolaunchostrand.Handle()));
    EXPECT_TRUE(testsupport::PressButton(dlg_.Handle(), "Ok"));
  });
  char buf[64];
  GetPrivateProfileStringA("Settings", "AutolaunchOstrand", "?", buf, sizeof buf, config_.c_str());
  EXPECT_STREQ(buf, "0");
  GetPrivateProfileStringA("Settings", "Confirmations", "?", buf, sizeof buf, config_.c_str());
  EXPECT_STREQ(buf, "1");
}

TEST_F(SettingsDialogTest, FailedSaveKeepsTheDialogOpen) {
  // A folder in the file's place makes every write fail.
  CreateDirectoryA(config_.c_str(), nullptr);
  LoadSettings();
  std::vector<std::string> errors;
  bool stillOpen = false;
  ShowAnd([&] {
    // This second watcher handles the error box while the outer one ignores it. It notes the
    // caption and the texts, then asks the box to close by message and by Enter, so that the press
    // of "Ok" can return.
    testsupport::WindowWatcher boxes([&](HWND w) {
      errors.push_back(testsupport::WindowText(w));
      for (const std::string& t : testsupport::ControlTexts(w)) errors.push_back(t);
      PostMessageA(w, WM_CLOSE, 0, 0);
      SendMessageA(w, WM_KEYDOWN, VK_RETURN, 0);
    });
    dlg_._specifiedextension.SetText("*.x");
    testsupport::PressButton(dlg_.Handle(), "Ok");
    testsupport::PumpMessages(100);
    // Read while the modal loop still runs; after ShowModal has returned the dialog is hidden
    // whatever the save did.
    stillOpen = IsWindowVisible(dlg_.Handle()) != FALSE;
    dlg_.if_close.Click();
  });
  // DeleteFileA in TearDown does not remove a folder, so it has to go here or it would block the
  // settings file of later tests.
  RemoveDirectoryA(config_.c_str());
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(std::find(errors.begin(), errors.end(), "Unable to write to " + config_) !=
              errors.end());
}

TEST(AboutBoxTest, LinesFromTheSystemAndTheLibrary) {
  ui::Application::Instance().Initialize();
  TAboutBox about;
  about.CreateForm();
  EXPECT_EQ(about.Caption(), "About");
  EXPECT_EQ(about.ClientWidth(), 395);
  EXPECT_EQ(about.ClientHeight(), 376);
  EXPECT_EQ(about.Label1.Caption(), "Quorvel");
  EXPECT_EQ(about.Label2.Caption(), "Version 1.2.0.14");
  EXPECT_EQ(about.Label7.Caption(), "Architecture: 32-bit  /  Processor: x86");
  EXPECT_EQ(about.Label8.Caption(), "Class: Cleanup / System Utility");
  EXPECT_FALSE(about.Image1.Empty());
  // The last line is asked from the library itself, so the label must pass on what the loaded
  // library reports.
  EXPECT_EQ(about.DLLInfo.Caption(),
            "Uses Dlgkit DLL\rVersion 1.3, Rev. D\r" + std::string(GetInfo(2)));
  // Wine's default system.
  EXPECT_EQ(about.OS.Caption(), "Windows NT 6.1 (Build 7601: Service Pack 1)");
  MEMORYSTATUSEX m{};
  // GlobalMemoryStatusEx fails unless the size field is filled in first.
  m.dwLength = sizeof m;
  GlobalMemoryStatusEx(&m);
  EXPECT_EQ(about.PMem.Caption(), MemoryLineText(m.ullTotalPhys));
  testsupport::WindowWatcher watch([&](HWND w) {
    if (w == about.Handle()) testsupport::PressButton(w, "Ok");
  });
  about.ShowModal();
  EXPECT_FALSE(IsWindowVisible(about.Handle()));
}

// The lines a label draws: bands of pixel rows with ink, on a picture of the label.
int DrawnLines(HWND label) {
  RECT r;
  GetClientRect(label, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen, because a new memory context holds a monochrome bitmap and one
  // matched to it would lose the colours.
  HBITMAP picture = CreateCompatibleBitmap(screen, r.right, r.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, picture);
  // Asks the label to paint into the picture, so nothing that covers it on the screen can disturb
  // the count.
  SendMessageA(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  // The bottom right pixel is taken as background, which holds as long as no text reaches that
  // corner.
  const COLORREF paper = GetPixel(dc, r.right - 1, r.bottom - 1);
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < r.bottom; ++y) {
    bool ink = false;
    for (int x = 0; x < r.right && !ink; ++x) ink = GetPixel(dc, x, y) != paper;
    // A line is counted where ink follows a blank row. Ink in rows 2 to 10 and 14 to 22 makes two
    // lines; lines that touched without a blank row between them would count as one.
    if (ink && !inLine) ++lines;
    inLine = ink;
  }
  // A bitmap has to be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(picture);
  DeleteDC(dc);
  return lines;
}

TEST(AboutBoxTest, LibraryTextsAreDrawnAsThreeWholeLines) {
  ui::Application::Instance().Initialize();
  TAboutBox about;
  about.CreateForm();
  about.Show();
  EXPECT_EQ(DrawnLines(about.DLLInfo.Handle()), 3);
  // Each line fits the label: none is cut off or wrapped.
  RECT r;
  GetClientRect(about.DLLInfo.Handle(), &r);
  HDC dc = GetDC(about.DLLInfo.Handle());
  // A fresh context starts with the system font, so the label's own font is selected to measure
  // the widths it really draws.
  HGDIOBJ old = SelectObject(
      dc, reinterpret_cast<HFONT>(SendMessageA(about.DLLInfo.Handle(), WM_GETFONT, 0, 0)));
  for (const std::string& line :
       {std::string("Uses ") + GetInfo(0), std::string(GetInfo(1)), std::string(GetInfo(2))}) {
    SIZE size{};
    GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    EXPECT_LE(size.cx, r.right) << line;
  }
  SelectObject(dc, old);
  ReleaseDC(about.DLLInfo.Handle(), dc);
  about.Hide();
}

TEST(AboutBoxTest, SystemLineForEachFamily) {
  struct Case {
    DWORD platform, major, minor, build;
    const char* sp;
    const char* line;
  };
  // The service pack follows the build after a colon and is dropped when empty. For platform 1
  // only the low 16 bits are the build: 0x040A08AE gives 0x08AE, which is 2222, and the upper half
  // repeats version 4.10. An unknown platform gets the version alone.
  const Case cases[] = {
      {2, 5, 1, 2600, "Service Pack 2", "Windows NT 5.1 (Build 2600: Service Pack 2)"},
      {2, 5, 1, 2600, "", "Windows NT 5.1 (Build 2600)"},
      {1, 4, 10, 0x040A08AE, "", "Windows 95 4.10 (Build 2222)"},
      {3, 7, 2, 99, "x", "Windows 7.2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsLineText(c.platform, c.major, c.minor, c.build, c.sp), c.line);
}

TEST(AboutBoxTest, MemoryInKBWithThousandsSeparators) {
  // Bytes are divided down here, unlike the file sizes, which round up: 1023 bytes give 0 KB and
  // 536870912 give 524,288.
  EXPECT_EQ(MemoryLineText(536870912ull), "Physical memory available to Windows: 524,288 KB");
  EXPECT_EQ(MemoryLineText(1023), "Physical memory available to Windows: 0 KB");
  // 8 GiB does not wrap.
  EXPECT_EQ(MemoryLineText(8ull << 30), "Physical memory available to Windows: 8,388,608 KB");
}

}  // namespace
