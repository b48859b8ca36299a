// The form layer driven through real windows and messages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controls.h"
#include "look.h"
#include "support/gui.h"

using testsupport::PumpMessages;
using testsupport::WindowWatcher;

namespace {

// A borderless form on the template that records the system commands it gets
// instead of running the system's move loop.
class StripForm : public ui::Form {
 public:
  StripForm() {
    // 300 x 120 is the client size and 240 the window's opacity out of 255; LaysOutTheTemplate
    // reads these back.
    if_title.Build(*this, 300, 120, 240);
    if_title.CloseButton.OnClick = [this] { Close(); };
  }
  ui::TitleStrip if_title{"Strip", true};
  std::vector<WPARAM> sysCommands;

 protected:
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    // The system uses the low four bits of a command for itself, so they are masked off: 0xF012 &
    // 0xFFF0 is 0xF010, SC_MOVE. The unmasked value is kept, since the tests compare it whole.
    // Returning true stops the message here; passed on, it would start the system's move loop and
    // hold the test until a mouse button is released.
    if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_MOVE) {
      sysCommands.push_back(wp);
      result = 0;
      return true;
    }
    return ui::Form::WndProc(msg, wp, lp, result);
  }
};

TEST(TitleStrip, PressOnTheStripMovesTheWindowOnlyOutsideButtonsAndUnderline) {
  struct Case {
    const char* what;
    int x, y;
    UINT button;
    bool drags;
  };
  // The places follow from the template's layout: the underline starts at y 15 of the 25-pixel
  // strip, so y 20 lies in it, and the minimize button starts at x 256 (300 - 44), so x 264 lies
  // in that.
  const Case cases[] = {
      {"left press on the strip", 60, 5, WM_LBUTTONDOWN, true},
      {"right press on the strip", 120, 12, WM_RBUTTONDOWN, true},
      {"middle press on the strip", 200, 3, WM_MBUTTONDOWN, true},
      {"press in the underline band", 60, 20, WM_LBUTTONDOWN, false},
      {"press on the minimize button", 300 - 44 + 8, 8, WM_LBUTTONDOWN, false},
  };
  for (const Case& c : cases) {
    StripForm form;
    form.Show();
    // Gives the form the capture beforehand. Without it GetCapture would return null in any case
    // and the check below would prove nothing.
    SetCapture(form.Handle());
    testsupport::ClickAt(form.Handle(), c.x, c.y, c.button);
    if (c.drags) {
      ASSERT_EQ(form.sysCommands.size(), 1u) << c.what;
      // SC_MOVE plus 2 (HTCAPTION), the command the system itself issues for a drag by the
      // caption.
      EXPECT_EQ(form.sysCommands[0], 0xF012u) << c.what;
      EXPECT_EQ(GetCapture(), nullptr) << c.what << ": the capture is released first";
    } else {
      EXPECT_TRUE(form.sysCommands.empty()) << c.what;
    }
    // In the cases that do not drag, the form may still hold the capture; it is dropped so that
    // the next case starts without it.
    ReleaseCapture();
  }
}

TEST(TitleStrip, CloseButtonClosesWithoutMoving) {
  StripForm form;
  form.Show();
  // x 287 lies inside the close button, whose left edge is at 279. ClickAt returns the window it
  // hit, which proves that the button took the press and not the strip beneath it.
  HWND hit = testsupport::ClickAt(form.Handle(), 300 - 21 + 8, 10);
  EXPECT_EQ(hit, form.if_title.CloseButton.Handle());
  EXPECT_TRUE(form.sysCommands.empty());
  EXPECT_FALSE(IsWindowVisible(form.Handle()));
}

TEST(TitleStrip, LaysOutTheTemplate) {
  StripForm form;
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 300);
  EXPECT_EQ(form.ClientHeight(), 120);
  // WS_CAPTION includes the border bit, so zero means neither a caption nor a border nor a sizing
  // frame. Client and window size are therefore the same, which MoveToDpi relies on.
  EXPECT_EQ(GetWindowLongA(form.Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(GetWindowLongA(form.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  GetLayeredWindowAttributes(form.Handle(), nullptr, &alpha, &flags);
  EXPECT_EQ(alpha, 240);
  ui::Bounds strip = form.if_title.GetBounds();
  EXPECT_EQ(strip.Top, 0);
  EXPECT_EQ(strip.Width, 300);
  EXPECT_EQ(strip.Height, 25);
  EXPECT_EQ(form.if_title.Underline.GetBounds().Top, 15);
  EXPECT_EQ(form.if_title.CloseButton.GetBounds().Left, 279);
  EXPECT_EQ(form.if_title.MinimizeButton.GetBounds().Left, 256);
  // The edges frame what the strip leaves: the left one runs from 25 down to 117, where the bottom
  // one starts, 3 pixels above the form's end at 120. The right one starts at 297, again 3 from
  // the end.
  ui::Bounds left = form.if_title.LeftEdge.GetBounds(),
             bottom = form.if_title.BottomEdge.GetBounds();
  EXPECT_EQ(left.Left, 0);
  EXPECT_EQ(left.Top, 25);
  EXPECT_EQ(left.Width, 3);
  EXPECT_EQ(left.Top + left.Height, 117);
  EXPECT_EQ(bottom.Top, 117);
  EXPECT_EQ(form.if_title.RightEdge.GetBounds().Left, 297);
  // The buttons are named for screen readers and tests by their hints.
  EXPECT_EQ(testsupport::FindChild(form.Handle(), "Close"), form.if_title.CloseButton.Handle());
  EXPECT_EQ(testsupport::FindChild(form.Handle(), "Strip"), form.if_title.Handle());
}

class CheckForm : public ui::Form {
 public:
  CheckForm() {
    box.OnClick = [this] { ++clicks; };
    box.Create(*this, 10, 10, 120, 17, "Option");
  }
  ui::CheckBox box;
  int clicks = 0;
};

TEST(CheckBox, SettingTheStateFiresClickOnlyOnAChange) {
  CheckForm form;
  struct Step {
    bool set;
    int clicksAfter;
  };
  // The box starts unchecked, so the first step changes nothing. Each value is then set twice in a
  // row, and the count moves on the first of the two: 0, 1, 1, 2, 2.
  const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}};
  for (const Step& s : steps) {
    form.box.SetChecked(s.set);
    EXPECT_EQ(form.box.Checked(), s.set);
    EXPECT_EQ(form.clicks, s.clicksAfter) << "after setting " << s.set;
  }
}

TEST(CheckBox, UserClickTogglesAndFiresOnce) {
  CheckForm form;
  form.Show();
  // BM_CLICK makes the control act as on a mouse press and release, so this takes the user's route
  // and not SetChecked's. A count of 2 would mean that the click and the state change had both
  // been reported.
  SendMessageA(form.box.Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(form.box.Checked());
  EXPECT_EQ(form.clicks, 1);
}

class ThrowingForm : public ui::Form {
 public:
  ThrowingForm() {
    SetCaption("Thrower");
    bt_go.OnClick = [] { throw std::runtime_error("Unable to write to C:\\x\\config.set"); };
    bt_go.Create(*this, 10, 10, 75, 25, "Go");
    after.Create(*this, 10, 40, 75, 25, "After");
  }
  ui::Button bt_go, after;
};

TEST(Application, HandlerErrorReachesTheDefaultErrorReport) {
  ui::Application::Instance().Title = "Quorvel Test";
  ThrowingForm form;
  form.Show();
  // The error report is a modal box, so Click does not return until it is closed. The watcher has
  // to exist before the click, or nothing would press OK and the test would hang.
  WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "OK"); });
  form.bt_go.Click();
  ASSERT_EQ(watch.Windows().size(), 1u);
  const auto& box = watch.Windows()[0];
  EXPECT_EQ(box.caption, "Quorvel Test");
  EXPECT_NE(std::find(box.texts.begin(), box.texts.end(), "Unable to write to C:\\x\\config.set"),
            box.texts.end());
  // The error ended the handler, not the form.
  EXPECT_TRUE(IsWindow(form.Handle()));
}

class ModalForm : public ui::Form {
 public:
  ModalForm() {
    Border = ui::BorderStyle::Dialog;
    Placement = ui::Position::ScreenCenter;
    SetCaption("Modal");
    SetClientSize(200, 100);
    // The button has no OnClick: its modal result alone ends ShowModal and becomes the value
    // returned.
    ok.SetModalResult(ui::mrOk);
    ok.Create(*this, 10, 60, 75, 25, "Done");
  }
  // Counts the questions and answers with allowClose, so a test can tell a refused close from one
  // that never asked.
  void FormCloseQuery(bool& canClose) override {
    ++queries;
    canClose = allowClose;
  }
  ui::Button ok;
  bool allowClose = true;
  int queries = 0;
};

TEST(Form, ShowModalDisablesTheOtherWindowsAndReturnsTheResult) {
  CheckForm owner;
  owner.Show();
  ModalForm dialog;
  // Starts as true so that the test fails if the watcher never runs. The owner has to be looked at
  // inside the callback, because it is enabled again by the time ShowModal returns.
  bool ownerEnabledWhileShown = true;
  WindowWatcher watch([&](HWND w) {
    ownerEnabledWhileShown = IsWindowEnabled(owner.Handle());
    testsupport::PressButton(w, "Done");
  });
  EXPECT_EQ(dialog.ShowModal(), ui::mrOk);
  ASSERT_EQ(watch.Windows().size(), 1u);
  EXPECT_EQ(watch.Windows()[0].caption, "Modal");
  EXPECT_FALSE(ownerEnabledWhileShown);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
  // Centred on the screen.
  const RECT& r = watch.Windows()[0].rect;
  // One pixel of tolerance, because halving an odd size drops the remainder.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST(Form, CloseQueryCanKeepTheFormOpen) {
  ModalForm dialog;
  dialog.allowClose = false;
  dialog.Show();
  // The form is closed by two routes, first by the method and then by the window message. The
  // count rises by one each time, so both ask FormCloseQuery, and ask it once.
  dialog.Close();
  EXPECT_EQ(dialog.queries, 1);
  EXPECT_TRUE(IsWindowVisible(dialog.Handle()));
  dialog.allowClose = true;
  SendMessageA(dialog.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog.queries, 2);
  EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
}

class EnterForm : public ui::Form {
 public:
  EnterForm() {
    edit.Create(*this, 10, 10, 100, 21);
    other.OnClick = [this] { ++otherClicks; };
    // Made before the default button, so an Enter that went to the form's first button would show
    // up in otherClicks.
    other.Create(*this, 10, 40, 75, 25, "Other");
    def.OnClick = [this] { ++defaultClicks; };
    def.SetDefault(true);
    def.Create(*this, 90, 40, 75, 25, "Default");
  }
  ui::Edit edit;
  ui::Button other, def;
  int defaultClicks = 0, otherClicks = 0;
};

TEST(Button, EnterPressesTheDefaultButton) {
  EnterForm form;
  form.Show();
  form.edit.SetFocus();
  // Posted, not sent: a sent message goes straight to the edit's window procedure and skips the
  // message loop, where Enter is turned into a press of the default button. In the key-up,
  // 0xC0000001 is a repeat count of 1 with the two top bits set, for a key that was down and is
  // now released.
  PostMessageA(form.edit.Handle(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageA(form.edit.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  // Gives the posted keys up to ten rounds of about 10 ms and stops at the first press, so a
  // failure ends in a failed check and not in a hang.
  for (int i = 0; i < 10 && form.defaultClicks == 0; ++i) {
    ui::Application::Instance().ProcessMessages();
    Sleep(10);
  }
  EXPECT_EQ(form.defaultClicks, 1);
  EXPECT_EQ(form.otherClicks, 0);
}

// A default button on the second page of a notebook, as the cleaner's Close.
class PagedEnterForm : public ui::Form {
 public:
  PagedEnterForm() {
    book.Create(*this, 0, 0, 300, 200);
    box.Create(book.Page(0), 10, 10, 100, 17, "Option");
    list.Create(book.Page(1), 10, 10, 100, 100);
    def.OnClick = [this] { ++defaultClicks; };
    def.SetDefault(true);
    def.Create(book.Page(1), 120, 10, 75, 25, "Close");
  }
  // Puts the focus on the control, queues a press and release of Enter and handles them before
  // returning, so the caller can check the count at once.
  void PressEnterOn(ui::Control& c) {
    c.SetFocus();
    PostMessageA(c.Handle(), WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(c.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
    ui::Application::Instance().ProcessMessages();  // the dialog keys, as the loops do
  }
  // Declared before the controls that sit on its pages: members are destroyed in reverse order, so
  // those controls go first and the notebook after them.
  ui::Notebook book{2};
  ui::CheckBox box;
  ui::ListView list;
  ui::Button def;
  int defaultClicks = 0;
};

TEST(Button, EnterPressesTheDefaultButtonOnlyWhileItsPageIsShown) {
  PagedEnterForm form;
  form.Show();
  form.PressEnterOn(form.box);
  EXPECT_EQ(form.defaultClicks, 0) << "the default button's page is hidden";
  // Enter must not act as a click on the focused check box either.
  EXPECT_FALSE(form.box.Checked());
  form.book.SetPageIndex(1);
  // With the page now shown, being disabled is the one thing left that can stop the button, so
  // this step tests that condition by itself.
  form.def.SetEnabled(false);
  form.PressEnterOn(form.list);
  EXPECT_EQ(form.defaultClicks, 0) << "disabled";
  form.def.SetEnabled(true);
  form.PressEnterOn(form.list);
  EXPECT_EQ(form.defaultClicks, 1) << "shown and enabled";
  form.book.SetPageIndex(0);
  form.PressEnterOn(form.box);
  EXPECT_EQ(form.defaultClicks, 1) << "hidden again";
}

class ListForm : public ui::Form {
 public:
  ListForm() {
    list.AddColumn("Category", 80);
    list.AddColumn("Path", 200);
    // Records each report in order, so that a test sees repeated or missing events and not just
    // the final state.
    list.OnItemChecked = [this](int item, bool checked) { events.push_back({item, checked}); };
    list.Create(*this, 0, 0, 300, 200);
  }
  ui::ListView list;
  std::vector<std::pair<int, bool>> events;
};

TEST(ListView, RowsWithCheckBoxesReportCheckChanges) {
  ListForm form;
  EXPECT_EQ(form.list.AddItem({"Temp", "c:\\a.tmp"}, true), 0);
  EXPECT_EQ(form.list.AddItem({"Old", "c:\\b.old"}, false), 1);
  EXPECT_TRUE(form.events.empty()) << "adding rows is no check change";
  EXPECT_EQ(form.list.ItemCount(), 2);
  EXPECT_EQ(form.list.ItemText(1, 1), "c:\\b.old");
  EXPECT_TRUE(form.list.ItemChecked(0));
  EXPECT_FALSE(form.list.ItemChecked(1));
  // Row 0 was added checked, so the first call changes it and the second does not; row 1 was added
  // unchecked, so the third changes it. That makes two events out of three calls.
  form.list.SetItemChecked(0, false);
  form.list.SetItemChecked(0, false);
  form.list.SetItemChecked(1, true);
  ASSERT_EQ(form.events.size(), 2u);
  EXPECT_EQ(form.events[0], std::make_pair(0, false));
  EXPECT_EQ(form.events[1], std::make_pair(1, true));
}

TEST(ListView, OneSelectedRowEvenWithShift) {
  ListForm form;
  form.Show();
  for (const char* name : {"a", "b", "c"}) form.list.AddItem({"Temp", name});
  form.list.SetSelected(0);
  // A shift-click extends the selection from this mark. With the mark on row 0, a list that
  // allowed several selected rows would select rows 0 to 2 and count 3 instead of 1.
  SendMessageA(form.list.Handle(), LVM_SETSELECTIONMARK, 0, 0);  // as a click on it leaves
  // A shift-click on the third row, as the list gets it from the mouse.
  RECT r{};
  // LVM_GETITEMRECT reads from the left field which part of the row is wanted, then overwrites the
  // rectangle with the answer, so it must be set before the call.
  r.left = LVIR_BOUNDS;
  SendMessageA(form.list.Handle(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM(r.left + 120, (r.top + r.bottom) / 2);
  // Must be queued before the press is sent. On a press the list waits in a loop of its own for
  // the mouse to move or the button to rise, and SendMessage would not return to post the release
  // afterwards.
  PostMessageA(form.list.Handle(), WM_LBUTTONUP, MK_SHIFT, at);  // ends the list's drag check
  SendMessageA(form.list.Handle(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at);
  PumpMessages(20);
  EXPECT_EQ(SendMessageA(form.list.Handle(), LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(form.list.Selected(), 2);
}

// Both item boxes through the same members: strings, data and the selection,
// as the window itself holds them.
template <class Box>
void CheckItemBox(UINT getCount, UINT getText, UINT getData) {
  ui::Form form;  // made first: the box goes first
  Box box;
  // Without a window there is nothing to hold the string, so the box answers -1, the same value as
  // for no selection, and keeps nothing: the first string added after Create gets index 0.
  EXPECT_EQ(box.AddString("x"), -1) << "no window yet";
  EXPECT_EQ(box.GetCurSel(), -1);
  form.CreateForm();
  box.Create(form, 0, 0, 200, 120);
  ASSERT_EQ(box.AddString("one"), 0);
  // Data is attached in two ways, afterwards by SetItemData and together with the string by
  // AddItem. Items 0 and 2 are read back below, one for each way.
  box.SetItemData(0, 100);
  ASSERT_EQ(box.AddItem("two", 101), 1);
  ASSERT_EQ(box.AddItem("three", 102), 2);
  HWND h = box.Handle();
  ASSERT_EQ(SendMessageA(h, getCount, 0, 0), 3);
  char text[16] = "";
  SendMessageA(h, getText, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "three");
  EXPECT_EQ(SendMessageA(h, getData, 0, 0), 100);
  EXPECT_EQ(SendMessageA(h, getData, 2, 0), 102);
  // Adding items selects none of them.
  EXPECT_EQ(box.GetCurSel(), -1);
  box.SetCurSel(1);
  EXPECT_EQ(box.GetCurSel(), 1);
  box.ResetContent();
  EXPECT_EQ(SendMessageA(h, getCount, 0, 0), 0);
  EXPECT_EQ(box.GetCurSel(), -1);
}

// Combo boxes and list boxes number their messages differently, so the raw ones are passed in. A
// box that sent the other kind's message would fail against them.
TEST(ItemBox, ComboBoxAndListBoxSendTheirOwnMessages) {
  CheckItemBox<ui::ComboBox>(CB_GETCOUNT, CB_GETLBTEXT, CB_GETITEMDATA);
  CheckItemBox<ui::ListBox>(LB_GETCOUNT, LB_GETTEXT, LB_GETITEMDATA);
}

class MemoForm : public ui::Form {
 public:
  MemoForm() { memo.Create(*this, 0, 0, 200, 100); }
  ui::Memo memo;
};

TEST(Memo, AddsLinesEndingInCrLf) {
  MemoForm form;
  form.memo.AddLine("first");
  // The hard case: after this call the text ends in a line break, and the next line must still go
  // below the empty one and not into its place. Breaks stand between lines, so there is none after
  // "third".
  form.memo.AddLine("");
  form.memo.AddLine("third");
  EXPECT_EQ(form.memo.Text(), "first\r\n\r\nthird");
  EXPECT_EQ(form.memo.Lines(), (std::vector<std::string>{"first", "", "third"}));
}

TEST(Timer, FiresUntilDisabledAndEnablingAgainDoesNotRestart) {
  // Told by the order of events, not by a clock: t (400 ms) is enabled again
  // after about 200 ms, together with a witness of 300 ms. Kept, t's count ends
  // before the witness's; restarted, it would end 100 ms after it.
  ui::Timer t, witness;
  std::vector<std::string> order;
  t.SetInterval(400);
  t.OnTimer = [&] {
    order.push_back("t");
    t.SetEnabled(false);  // one-shot, as the programs use it
  };
  witness.OnTimer = [&] {
    order.push_back("witness");
    witness.SetEnabled(false);
  };
  t.SetEnabled(true);
  const DWORD started = GetTickCount();
  // The difference is unsigned, so it stays right even if the tick count wraps round to zero in
  // between.
  testsupport::WaitUntil([&] { return GetTickCount() - started >= 200; }, 1000);
  t.SetEnabled(true);  // still running: keeps its count
  witness.SetInterval(300);
  // From here the witness is due at about 500 ms after the start and t at 400. Had the second
  // enabling restarted t, it would be due at about 600 and the order would turn round.
  witness.SetEnabled(true);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return order.size() == 2; }, 5000));
  EXPECT_EQ(order, (std::vector<std::string>{"t", "witness"}));
  PumpMessages(300);
  EXPECT_EQ(order.size(), 2u) << "t fired once, then stayed off";
}

TEST(Image, LoadsAWindowsBitmapFromMemoryAndRejectsOtherBytes) {
  // 2 x 2, 24 bits: rows padded to 8 bytes.
  std::string bmp = std::string("BM") + std::string(12, '\0');
  // Each row is 2 x 3 = 6 bytes, padded to 8, so two rows give the image size of 16.
  BITMAPINFOHEADER ih{sizeof ih, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  bmp.append(reinterpret_cast<const char*>(&ih), sizeof ih);
  bmp.append(16, '\x7f');
  // The pixels start at 14 + 40 = 54 and the file is 54 + 16 = 70 bytes long. The header keeps the
  // size at byte 2 and the offset at byte 10; memcpy is used because neither place is aligned for
  // a DWORD.
  DWORD off = 14 + sizeof ih, size = static_cast<DWORD>(bmp.size());
  memcpy(&bmp[2], &size, 4);
  memcpy(&bmp[10], &off, 4);
  ui::Image img;
  EXPECT_TRUE(img.LoadFromMemory(bmp.data(), bmp.size()));
  EXPECT_EQ(img.PictureSize().cx, 2);
  EXPECT_EQ(img.PictureSize().cy, 2);
  ui::Image bad;
  // Longer than the 54 bytes of both headers, so it has to be refused for its content and not for
  // its length.
  std::string junk = "not a bitmap at all, but long enough to be read as one............";
  EXPECT_FALSE(bad.LoadFromMemory(junk.data(), junk.size()));
  // 20 bytes end inside the second header, after a valid signature, so here the length has to be
  // checked.
  EXPECT_FALSE(bad.LoadFromMemory(bmp.data(), 20)) << "cut short";
  EXPECT_TRUE(bad.Empty());
}

// A 16 x 16 menu picture: a black 8 x 8 square on the transparent magenta.
HBITMAP SquarePicture() {
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down, so pixel (x, y) is px[y * 16 + x].
  // At 32 bits a row is 64 bytes and needs no padding.
  bi.bmiHeader = {sizeof bi.bmiHeader, 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  // The pixel memory belongs to the bitmap, so bits may be used only as long as the bitmap exists.
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      px[y * 16 + x] = (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0 : 0xFF00FF;
  return bmp;
}

// Tells the form it is now on a monitor of this resolution, as the system does.
void MoveToDpi(ui::Form& form, int dpi, int clientW, int clientH) {
  RECT r;
  GetWindowRect(form.Handle(), &r);
  // Keeps the top left corner and scales the size: 300 x 120 at 144 DPI gives 450 x 180. The
  // client size can serve as the window size because the forms used here have no border.
  RECT suggested{r.left, r.top, r.left + MulDiv(clientW, dpi, 96),
                 r.top + MulDiv(clientH, dpi, 96)};
  // Sent, not posted, because the message carries a pointer to a local rectangle that must still
  // exist when the form reads it.
  SendMessageA(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
}

TEST(PopupMenu, ItemPicturesAreDrawnTransparentAtTheOwnersResolution) {
  StripForm form;
  form.CreateForm();
  ui::PopupMenu menu;
  menu.AddItem("Item", nullptr, SquarePicture());
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  // The owner is asked to measure and draw by item number and item data, so both are read from the
  // menu and put into the messages below, as the system would.
  mii.fMask = MIIM_BITMAP | MIIM_DATA | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoA(menu.Handle(), 0, TRUE, &mii));
  const COLORREF back = RGB(0, 128, 0);
  // Ends at 96 again, so a picture size kept from a larger resolution, or scaled from the previous
  // one, would be noticed.
  for (int dpi : {96, 144, 192, 96}) {
    SCOPED_TRACE(dpi);
    MoveToDpi(form, dpi, 300, 120);
    const int size = 16 * dpi / 96;
    MEASUREITEMSTRUCT m{ODT_MENU, 0, mii.wID, 0, 0, mii.dwItemData};
    SendMessageA(form.Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    ASSERT_EQ(static_cast<int>(m.itemWidth), size);
    ASSERT_EQ(static_cast<int>(m.itemHeight), size);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ui::GdiObject<HBITMAP> canvas(CreateCompatibleBitmap(screen, size, size));
    // The old bitmap is put back before the DC goes, because GDI does not delete a bitmap that is
    // still selected, and the canvas is freed at the end of this round.
    HGDIOBJ old = SelectObject(dc, canvas.get());
    RECT r{0, 0, size, size};
    ui::GdiObject<HBRUSH> brush(CreateSolidBrush(back));
    // Green is neither the picture's magenta nor its black, so a pixel tells whether the picture
    // touched it.
    FillRect(dc, &r, brush.get());
    DRAWITEMSTRUCT d{ODT_MENU, 0, mii.wID, ODA_DRAWENTIRE, 0, nullptr, dc, r, mii.dwItemData};
    SendMessageA(form.Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
    // At 144 DPI the picture is 24 wide and q is 6, so the square covers 6 to 17. The checks look
    // at 5 and 6, then at 17 and 18, and so catch an edge that is off by one.
    const int q = size / 4;  // the square runs from a quarter to three quarters
    EXPECT_EQ(GetPixel(dc, 0, 0), back) << "background drawn";
    EXPECT_EQ(GetPixel(dc, q - 1, q - 1), back);
    EXPECT_EQ(GetPixel(dc, size - 1, size - 1), back);
    EXPECT_EQ(GetPixel(dc, q, q), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, size - q - 1, size - q - 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, size - q, size - q), back);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
}

// The shown menu, as the screen has it: pixels of the picture's transparent
// colour and of its square, counted from a copy of the menu window.
struct ShownMenu {
  // A timer procedure gets no pointer of the caller's, so the running test is found through this
  // static. It must be set before the timer starts.
  static ShownMenu* current;
  int ticks = 0, magenta = 0, black = 0;
  bool seen = false;
  // Runs while Popup is still waiting, called from the menu's own message loop, which is the one
  // time the menu window can be seen.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ShownMenu& s = *current;
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) {
      // Gives up on the 51st tick, after some 2.5 seconds at 50 ms each, and leaves seen false for
      // the test to report.
      if (++s.ticks > 50) EndMenu();
      return;
    }
    // The first two ticks pass unused, so the reading happens no earlier than the third.
    if (++s.ticks < 3) return;  // let it paint
    RECT r;
    GetClientRect(menu, &r);
    HDC from = GetDC(menu);
    HDC dc = CreateCompatibleDC(from);
    // The pixels are counted from a copy, so the menu cannot change between one reading and the
    // next.
    ui::GdiObject<HBITMAP> copy(CreateCompatibleBitmap(from, r.right, r.bottom));
    HGDIOBJ old = SelectObject(dc, copy.get());
    BitBlt(dc, 0, 0, r.right, r.bottom, from, 0, 0, SRCCOPY);
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        s.magenta += c == RGB(255, 0, 255);
        s.black += c == RGB(0, 0, 0);
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(menu, from);
    s.seen = true;
    // Ends the menu's loop, so that Popup returns to the test with the counts filled in.
    EndMenu();
  }
};
ShownMenu* ShownMenu::current = nullptr;

TEST(PopupMenu, AShownItemShowsItsPictureWithoutItsBackground) {
  StripForm form;
  form.Show();
  ui::PopupMenu menu;
  menu.AddItem("I", nullptr, SquarePicture());
  ShownMenu shown;
  ShownMenu::current = &shown;
  // A timer without a window gets its number from the system, and that number is needed to stop
  // it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, ShownMenu::Tick);
  RECT r;
  GetWindowRect(form.Handle(), &r);
  menu.Popup(form.Handle(), r.left + 10, r.top + 30);
  // Stopped before shown goes out of scope, since a later tick would write through current into a
  // variable that is gone.
  KillTimer(nullptr, timer);
  ASSERT_TRUE(shown.seen) << "the menu was not shown";
  EXPECT_EQ(shown.magenta, 0);
  // At least, not exactly: the item's text may add black pixels of its own, and at a higher
  // resolution the square is larger than 8 x 8.
  EXPECT_GE(shown.black, 8 * 8) << "the picture's square";
}

// Places in pixels relative to the form's client area.
RECT PlaceIn(HWND form, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // The rectangle is passed as two points, its top left and bottom right corners, both turned from
  // screen into client places.
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LONG FontHeight(HWND control) {
  LOGFONTA lf{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  // Negative when the height is that of the characters without the leading, which is how the
  // expected values below are written.
  return lf.lfHeight;
}

TEST(Form, LaysItselfOutAgainOnAMonitorOfAnotherResolution) {
  StripForm form;
  ui::Label label;
  label.Create(form, 10, 40, 200, 16, "Text");
  form.CreateForm();
  const RECT closeAt96 = PlaceIn(form.Handle(), form.if_title.CloseButton.Handle());
  const RECT labelAt96 = PlaceIn(form.Handle(), label.Handle());
  // The numbers below hold for a start at 96 DPI; these two checks stop the test at once if the
  // form began at another resolution.
  ASSERT_EQ(closeAt96.left, 279);
  ASSERT_EQ(FontHeight(label.Handle()), -11);
  const struct {
    int dpi;
    RECT close, label;
    LONG font;
  } cases[] = {
      {144, {419, 6, 443, 30}, {15, 60, 315, 84}, -16},   // 8 pt at 144 DPI
      {192, {558, 8, 590, 40}, {20, 80, 420, 112}, -21},  // 21.3
      {96, closeAt96, labelAt96, -11},                    // and back, exactly as before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    MoveToDpi(form, c.dpi, 300, 120);
    const RECT close = PlaceIn(form.Handle(), form.if_title.CloseButton.Handle());
    const RECT text = PlaceIn(form.Handle(), label.Handle());
    EXPECT_TRUE(EqualRect(&close, &c.close))
        << close.left << "," << close.top << "," << close.right << "," << close.bottom;
    EXPECT_TRUE(EqualRect(&text, &c.label))
        << text.left << "," << text.top << "," << text.right << "," << text.bottom;
    EXPECT_EQ(FontHeight(label.Handle()), c.font);
    // Docked parts fill the new client area; the code's units stay 96-DPI ones.
    RECT client, strip;
    GetClientRect(form.Handle(), &client);
    GetWindowRect(form.if_title.Handle(), &strip);
    EXPECT_EQ(client.right, MulDiv(300, c.dpi, 96));
    EXPECT_EQ(strip.right - strip.left, client.right);
    // A strip 25 high gives 37.5 at 144 DPI, which MulDiv rounds to 38; plain integer division
    // would give 37.
    EXPECT_EQ(strip.bottom - strip.top, MulDiv(ui::TitleStrip::kHeight, c.dpi, 96));
    EXPECT_EQ(label.Left(), 10);
    EXPECT_EQ(label.Width(), 200);
    EXPECT_EQ(form.ClientWidth(), 300);
  }
}

}  // namespace

namespace {
class TwoButtonForm : public ui::Form {
 public:
  TwoButtonForm() {
    first.Create(*this, 10, 10, 80, 25, "First");
    second.Create(*this, 10, 40, 80, 25, "Second");
  }
  ui::Button first, second;
};
}  // namespace

// The form itself takes no keys: given the focus (by the system on an activation,
// or by anyone), it hands it on to the control that had it last. Activated while
// nothing has the focus, as after a deactivation that took it first, it puts the
// focus back too: a focus on nothing loses every key.
TEST(Form, TheFocusGivenToTheFormGoesBackToItsControl) {
  TwoButtonForm form;
  form.Show();
  PumpMessages(50);
  form.second.SetFocus();
  SetFocus(form.Handle());
  EXPECT_EQ(GetFocus(), form.second.Handle());

  SetFocus(nullptr);
  SendMessageA(form.Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageA(form.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), form.second.Handle());

  // The control that had it cannot take it now: the first one that can.
  SetFocus(nullptr);
  form.second.SetEnabled(false);
  SendMessageA(form.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), form.first.Handle());
}
