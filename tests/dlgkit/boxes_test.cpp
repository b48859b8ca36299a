// The library's windows as objects: which icon the title picks, and the timer of
// the description box after an early close.
#include <gtest/gtest.h>

#include "boxes.h"
#include "support/gui.h"

namespace {

TEST(TMsgBox, TitleChoosesTheIcon) {
  struct Case {
    const char* title;
    const char* icon;
  };
  const Case cases[] = {{"Error", "Error"},       {"Information", "Information"},
                        {"Question", "Question"}, {"Warning", "Warning"},
                        {"WARNING", "Error"},     {"Info", "Error"}};
  for (const Case& c : cases) {
    dlgkit::TMsgBox box;
    box.CreateForm();
    box.Prepare(c.title, "text");
    EXPECT_EQ(box.Logo.PictureName(), c.icon) << c.title;
    EXPECT_NE(box.Logo.Icon(), nullptr) << c.title << ": the icon resource loads";
    EXPECT_EQ(box.Caption(), c.icon) << c.title;
    EXPECT_EQ(box.Panel1.Caption(), c.icon) << c.title;
  }
}

// A box that no key closed is closed by this, so that the test ends.
void CALLBACK CloseAllWindows(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND w : testsupport::ProcessWindows()) PostMessageA(w, WM_CLOSE, 0, 0);
}

// The box answers the keyboard: "Ok" has the focus, and Esc or Enter closes it.
TEST(TMsgBox, EscAndEnterCloseIt) {
  for (WORD key : {WORD(VK_ESCAPE), WORD(VK_RETURN), WORD(VK_SPACE)}) {
    SCOPED_TRACE(key);
    dlgkit::TMsgBox box;
    box.CreateForm();
    box.Prepare("Information", "text");
    testsupport::SetMessageFilter(
        [](MSG& m) { return ui::Application::Instance().PreTranslate(m); });
    bool focusedOk = false, typed = false;
    testsupport::WindowWatcher watch([&](HWND w) {
      if (w != box.Handle()) return;
      focusedOk = GetFocus() == box.bt_ok.Handle();
      typed = testsupport::TypeKeys(w, {key});
    });
    ui::Application::Instance().ProcessMessages();
    const UINT_PTR timer = SetTimer(nullptr, 0, 10000, CloseAllWindows);
    const DWORD start = GetTickCount();
    box.ShowModal();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(focusedOk);
    EXPECT_LT(GetTickCount() - start, 9000u) << "the key did not close the box";
  }
}

TEST(TDescBox, EarlyCloseStopsTheTimer) {
  dlgkit::TDescBox box;
  box.CreateForm();
  int fired = 0;
  auto close = box.Timer1.OnTimer;
  box.Timer1.OnTimer = [&] {
    ++fired;
    close();
  };
  box.Prepare("Quorvel", "text", 400, 0, 0);
  testsupport::WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Close"); });
  box.ShowModal();
  EXPECT_FALSE(box.Timer1.Enabled());
  testsupport::PumpMessages(700);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(IsWindowVisible(box.Handle()));
}

TEST(TDescBox, TimerClosesTheBox) {
  dlgkit::TDescBox box;
  box.CreateForm();
  box.Prepare("Quorvel", "text", 300, 10, 10);
  DWORD start = GetTickCount();
  box.ShowModal();
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_FALSE(box.Timer1.Enabled());
}

}  // namespace
