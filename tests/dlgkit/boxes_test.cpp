// The library's windows as objects: which icon the title picks, and the timer of
// the description box after an early close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// How the message box breaks its text: each line fits, the lines give back the
// text (less the blanks at breaks), and each line but the last ends where the
// case says it may.
TEST(WrapText, LongPathsBreakAtBackslashesWordsAtBlanks) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0,
                           "MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  const int width = 369;  // the message box's text
  std::string path = "c:\\";
  for (int i = 0; path.size() < 368; ++i) path += "folder number " + std::to_string(i) + "\\";
  std::string noBlank = "c:\\";
  for (int i = 0; noBlank.size() < 368; ++i) noBlank += "Folder_" + std::to_string(i) + "\\";
  enum class Ends { AtBreak, Anywhere };
  struct Case {
    const char* what;
    std::string text;
    Ends ends;
    size_t minLines;
  };
  const Case cases[] = {
      {"a long path", "Could not erase file \"" + noBlank + "junk.tmp\".", Ends::AtBreak, 3},
      {"a path with blanks", "Could not erase file \"" + path + "junk.tmp\".", Ends::AtBreak, 3},
      {"words", std::string(60, 'w').insert(30, " ") + " and more words after them", Ends::AtBreak,
       1},
      {"one part wider than a line", std::string(200, 'x'), Ends::Anywhere, 3},
      {"short", "Could not erase file \"c:\\a.tmp\".", Ends::AtBreak, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = dlgkit::WrapText(dc, c.text, width);
    ASSERT_GE(lines.size(), c.minLines);
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      SIZE size{};
      GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &size);
      EXPECT_LE(size.cx, width) << line;
      ASSERT_EQ(c.text.compare(at, line.size(), line), 0) << line;
      at += line.size();
      if (i + 1 < lines.size() && c.ends == Ends::AtBreak) {
        EXPECT_TRUE(line.back() == '\\' || c.text[at] == ' ') << line;
      }
      while (at < c.text.size() && c.text[at] == ' ') ++at;
    }
    EXPECT_EQ(at, c.text.size());
  }
  // Line ends in the text end lines; an empty line stays.
  EXPECT_EQ(dlgkit::WrapText(dc, "one\r\n\ntwo", width),
            (std::vector<std::string>{"one", "", "two"}));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

// A long path in the box: the box keeps its size, and its text stays whole.
TEST(TMsgBox, ALongPathKeepsTheBoxSizeAndTheWholeText) {
  dlgkit::TMsgBox box;
  box.CreateForm();
  std::string message = "Could not erase file \"c:";
  while (message.size() < 380) message += "\\folder";
  message += "\\junk.tmp\".";
  box.Prepare("Error", message);
  EXPECT_EQ(box.Label1.Caption(), message);
  EXPECT_EQ(box.ClientWidth(), 465);
  EXPECT_EQ(box.ClientHeight(), 141);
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
