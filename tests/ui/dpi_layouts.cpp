// Makes the suite's windows at the resolution the system is set to and prints
// what dpi_test compares across resolutions, one line per item, fields split by
// tabs:
//   dpi <n>
//   control <window> <n> <class> <left> <top> <width> <height> <fits> <text>
//     (every control of the form layer, in the window's client pixels; fits:
//      1 when its text shows whole with its own font, "-" when it shows none)
//   client <window> <width> <height>
//   picture <what> <width> <height> <transparent>
//   rowheight <what> <height> <font line height>
// It runs as its own process because a process reads the resolution when it starts.
// Built three times: with QUORVEL_LAYOUTS_CLEANER for the cleaner's windows and
// dlgkit's boxes, QUORVEL_LAYOUTS_SETUP for the setup's, QUORVEL_LAYOUTS_REMOVER for
// the removal program's (the programs' headers share names).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "about_box.h"
#include "main_window.h"
#include "support/gui.h"
#include "ui.h"
#if defined(QUORVEL_LAYOUTS_CLEANER)
#include "FolderCtrls.h"
#include "dlgkit.h"
#include "settings_dialog.h"
#elif defined(QUORVEL_LAYOUTS_SETUP)
#include "browse_folder.h"
#endif

namespace {

std::FILE* out = stdout;

SIZE TextSize(HDC dc, const std::string& text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

// Whether the control's text shows whole: measured with the control's own font
// against its client area, as the control lays it out.
std::string Fits(HWND h, const std::string& cls, const std::string& text, int dpi) {
  const LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  if (cls == "Button" && (style & BS_TYPEMASK) == BS_OWNERDRAW) {
    // A glyph button names itself by its hint and draws no text.
    ui::Control* c = ui::Control::FromHandle(h);
    if (c && c->Hint() == text) return "-";
  }
  if (text.empty() || cls == "Edit" || cls == "SysListView32" || cls == "msctls_progress32")
    return "-";
  RECT client;
  GetClientRect(h, &client);
  HDC dc = GetDC(h);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SIZE s = TextSize(dc, text);
  bool fits = s.cx <= client.right && s.cy <= client.bottom;
  if (cls == "Button" &&
      ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_CHECKBOX)) {
    // The box and the gap before the text belong to it.
    const int box = GetSystemMetrics(SM_CXMENUCHECK);
    s = {box + MulDiv(4, dpi, 96) + s.cx, std::max<LONG>(s.cy, GetSystemMetrics(SM_CYMENUCHECK))};
    fits = s.cx <= client.right && s.cy <= client.bottom;
  } else if (cls == "QuorvelControl" && dynamic_cast<ui::Panel*>(ui::Control::FromHandle(h))) {
    // A panel's caption (a title strip's, a header's), one line, centred up and
    // down as the panel draws it: whole when no window of the panel covers it.
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int top = (client.bottom - r.bottom) / 2;
    RECT text{0, top, client.right, top + r.bottom};
    for (HWND child = GetWindow(h, GW_CHILD); child && fits; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT c;
      GetWindowRect(child, &c);
      MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&c), 2);
      // Only what lies across the text's band: the strip's buttons sit beside it.
      RECT band{c.left, c.top, c.right, c.bottom}, cut{};
      if (c.right - c.left > client.right / 2 && IntersectRect(&cut, &band, &text)) fits = false;
    }
  } else if (cls == "Static") {
    // Broken at its line breaks, and wrapped at words unless it never wraps.
    const UINT wrap = (style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP ? 0 : DT_WORDBREAK;
    RECT r{0, 0, client.right, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | wrap);
    s = {r.right, r.bottom};
    fits = r.right <= client.right && r.bottom <= client.bottom;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // What it needs when it does not fit: "0 needs W x H in W x H".
  return fits ? "1"
              : "0 needs " + std::to_string(s.cx) + " x " + std::to_string(s.cy) + " in " +
                    std::to_string(client.right) + " x " + std::to_string(client.bottom);
}

bool contrastRun = false;
void Contrast(const std::string& name, HWND top);

void Window(const std::string& name, HWND top) {
  if (contrastRun) {
    Contrast(name, top);
    return;
  }
  const int dpi = ui::WindowDpi(top);
  RECT client;
  GetClientRect(top, &client);
  std::fprintf(out, "client\t%s\t%ld\t%ld\n", name.c_str(), client.right, client.bottom);
  int n = 0;
  for (const testsupport::ChildInfo& c : testsupport::ChildWindows(top)) {
    if (!ui::Control::FromHandle(c.hwnd)) continue;  // parts of system controls
    RECT r;
    GetWindowRect(c.hwnd, &r);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    std::string text = c.text;
    for (char& ch : text)
      if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
    std::fprintf(out, "control\t%s\t%d\t%s\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n", name.c_str(), n++,
                 c.className.c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                 Fits(c.hwnd, c.className, c.text, dpi).c_str(), text.c_str());
  }
}

// Under high contrast: whether each shown text of the window can be read, as its
// pixels hold more than one colour. One line per text:
//   contrast <window> <n> <class> <readable 1|0> <text>
void Contrast(const std::string& name, HWND top) {
  if (!IsWindowVisible(top)) ShowWindow(top, SW_SHOWNOACTIVATE);
  testsupport::PumpMessages(100);
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  testsupport::PumpMessages(200);
  int n = 0;
  for (const testsupport::ChildInfo& c : testsupport::ChildWindows(top)) {
    ui::Control* control = ui::Control::FromHandle(c.hwnd);
    if (!control || !IsWindowVisible(c.hwnd) || c.text.empty()) continue;
    const LONG_PTR style = GetWindowLongPtrA(c.hwnd, GWL_STYLE);
    const bool text = c.className == "Static" ||
                      (c.className == "Button" && ((style & BS_TYPEMASK) != BS_OWNERDRAW ||
                                                    control->Hint() != c.text)) ||
                      (c.className == "QuorvelControl" && dynamic_cast<ui::Panel*>(control));
    if (!text) continue;
    RECT r;
    GetClientRect(c.hwnd, &r);
    HDC dc = GetDC(c.hwnd);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP shot = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, shot);
    BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    std::map<COLORREF, int> colours;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) ++colours[GetPixel(mem, x, y)];
    int most = 0;
    for (const auto& [colour, count] : colours) most = std::max(most, count);
    const int other = r.right * r.bottom - most;
    SelectObject(mem, old);
    DeleteObject(shot);
    DeleteDC(mem);
    ReleaseDC(c.hwnd, dc);
    std::string shown = c.text;
    for (char& ch : shown)
      if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
    std::fprintf(out, "contrast\t%s\t%d\t%s\t%d\t%s\n", name.c_str(), n++, c.className.c_str(),
                 other >= 6 ? 1 : 0, shown.c_str());
  }
}

// High Contrast Black's colours, set for this prefix (the test runs in one of its
// own) and put back at the end; Wine cannot switch high contrast on, so the form
// layer is told to follow it.
class HighContrastScheme {
 public:
  HighContrastScheme() {
    const int elements[] = {COLOR_WINDOW,    COLOR_WINDOWTEXT,    COLOR_BTNFACE,
                            COLOR_BTNTEXT,   COLOR_HIGHLIGHT,     COLOR_HIGHLIGHTTEXT,
                            COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT, COLOR_GRAYTEXT};
    const COLORREF scheme[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0),
                               RGB(255, 255, 255), RGB(26, 235, 255),  RGB(0, 0, 0),
                               RGB(0, 0, 128),     RGB(255, 255, 255), RGB(63, 242, 63)};
    for (int e : elements) {
      elements_.push_back(e);
      old_.push_back(GetSysColor(e));
    }
    SetSysColors(static_cast<int>(elements_.size()), elements_.data(), scheme);
    ui::OverrideHighContrast(1);
  }
  ~HighContrastScheme() {
    SetSysColors(static_cast<int>(elements_.size()), elements_.data(), old_.data());
    ui::OverrideHighContrast(-1);
  }

 private:
  std::vector<int> elements_;
  std::vector<COLORREF> old_;
};

// A menu item's picture as the owner window measures and draws it, over a
// background that is not the picture's transparent colour.
[[maybe_unused]] void MenuPicture(const std::string& what, HWND owner, ui::PopupMenu& menu,
                                  UINT index) {
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_BITMAP | MIIM_DATA | MIIM_ID;
  GetMenuItemInfoA(menu.Handle(), index, TRUE, &mii);
  MEASUREITEMSTRUCT m{ODT_MENU, 0, mii.wID, 0, 0, mii.dwItemData};
  SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
  const int w = static_cast<int>(m.itemWidth), h = static_cast<int>(m.itemHeight);
  bool transparent = false;
  if (w > 0 && h > 0) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, canvas);
    const COLORREF back = RGB(0, 128, 0);
    HBRUSH brush = CreateSolidBrush(back);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    DRAWITEMSTRUCT d{ODT_MENU, 0, mii.wID, ODA_DRAWENTIRE, 0, nullptr, dc, r, mii.dwItemData};
    SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
    // The corners are background in every picture; something is drawn inside.
    int drawn = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) drawn += GetPixel(dc, x, y) != back;
    // Drawn by the owner window: the system would draw a bitmap with its background.
    transparent = mii.hbmpItem == HBMMENU_CALLBACK && GetPixel(dc, 0, 0) == back &&
                  GetPixel(dc, w - 1, h - 1) == back && GetPixel(dc, 0, h - 1) == back &&
                  drawn > w * h / 8;
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  std::fprintf(out, "picture\t%s\t%d\t%d\t%d\n", what.c_str(), w, h, transparent ? 1 : 0);
}

[[maybe_unused]] void Bitmap(const std::string& what, HBITMAP b) {
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  std::fprintf(out, "picture\t%s\t%ld\t%ld\t-\n", what.c_str(), bm.bmWidth, bm.bmHeight);
}

// Measures the first new window a modal call shows, then closes it.
template <class F>
[[maybe_unused]] void Modal(const std::string& name, F show) {
  bool measured = false;
  testsupport::WindowWatcher watch([&](HWND w) {
    if (measured) return;
    measured = true;
    Window(name, w);
    PostMessageA(w, WM_CLOSE, 0, 0);
  });
  show();
  if (!measured) std::fprintf(out, "missing\t%s\n", name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) out = std::fopen(argv[1], "w");
  if (!out) return 2;
  contrastRun = argc > 2 && std::string(argv[2]) == "contrast";
  std::unique_ptr<HighContrastScheme> scheme;
  if (contrastRun) scheme = std::make_unique<HighContrastScheme>();
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  app.Title = "Quorvel";
  std::fprintf(out, "dpi\t%d\n", ui::ScreenDpi());
#if defined(QUORVEL_LAYOUTS_CLEANER)

  auto main = std::make_unique<cleaner::TMain>();
  main->CreateForm();
  main->Show();
  testsupport::PumpMessages(50);
  Window("cleaner", main->Handle());
  if (contrastRun)
    for (int page : {1, 2}) {
      main->Notebook.SetPageIndex(page);
      for (ui::Image* tick : {&main->Check1, &main->Check2, &main->Check3}) tick->Show();
      Window("cleaner page " + std::to_string(page + 1), main->Handle());
    }
  MenuPicture("menu Settings", main->Handle(), main->FileMenu, 0);
  MenuPicture("menu Close", main->Handle(), main->FileMenu, 2);
  MenuPicture("menu Show Help", main->Handle(), main->HelpMenu, 0);
  MenuPicture("menu About", main->Handle(), main->HelpMenu, 2);
  Bitmap("folder", main->FolderList1.FolderImage(ikCurrent).Image[0]);
  // A list's row height against the line height of its font.
  const auto rowHeight = [&](const char* name, HWND list, UINT heightMessage) {
    std::fprintf(out, "rowheight\t%s\t%d\t%d\n", name,
                 static_cast<int>(SendMessageA(list, heightMessage, 0, 0)),
                 FontLineHeight(reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0))));
  };
  rowHeight("folder list", main->FolderList1.Handle(), LB_GETITEMHEIGHT);
  rowHeight("drive box", main->DriveBox1.Handle(), CB_GETITEMHEIGHT);

  cleaner::TSettings settings;
  settings.CreateForm();
  Window("settings", settings.Handle());
  cleaner::TAboutBox about;
  about.CreateForm();
  Window("about", about.Handle());

  Modal("message box", [] {
    DKMsgBox("Information",
             "Quorvel has finished cleaning the selected folder. Look at the report for what "
             "was deleted and what was skipped.");
  });
  Modal("description box", [] {
    DKDescBox("Quorvel", "Temporary files: *.tmp, *.temp, ~*.*, *.$$$, *.---", 60000, 0, 0);
  });

#elif defined(QUORVEL_LAYOUTS_SETUP)
  setup::TMain setupWindow;
  setupWindow.CreateForm();
  Window("setup", setupWindow.Handle());
  setup::TAboutBox about;
  about.CreateForm();
  Window("setup about", about.Handle());
  setup::TBrowseFolderForm browse;
  browse.CreateForm();
  Window("setup folder", browse.Handle());
#else
  {
    // Started without its package, it says so in a message box and keeps its window.
    testsupport::WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "OK"); });
    remover::TMain removal("");
    Window("remover", removal.Handle());
  }
  remover::TAboutBox about;
  about.CreateForm();
  Window("remover about", about.Handle());
#endif

  if (out != stdout) std::fclose(out);
  return 0;
}
