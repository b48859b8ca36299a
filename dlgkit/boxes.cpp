// The message box and the description box.
#include "boxes.h"

#include <algorithm>

namespace dlgkit {

// Prepare also loads its icon by these names, so a title added here needs an icon resource of the
// same name.
const char* const kTitles[4] = {"Error", "Information", "Question", "Warning"};
const char kBadTitleMessage[] = "An error has ocured while trying to access encapsulated Message.";
const char kTooLongMessage[] = "Internal error has occured.";

// ---------------------------------------------------------------- TMsgBox

namespace {

// Measures the bytes from "from" up to, but not including, "to". Both must lie on character
// starts, or half a double-byte character is measured.
int TextWidth(HDC dc, const std::string& text, size_t from, size_t to) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text.data() + from, static_cast<int>(to - from), &size);
  return size.cx;
}

// The next character's start: a double-byte character is one, and its second
// byte may look like a backslash.
size_t NextChar(const std::string& text, size_t at) {
  // A lead byte at the very end of the text counts as one, so the result never passes the end. The
  // caller must give a position inside the text.
  return at + (IsDBCSLeadByte(static_cast<BYTE>(text[at])) && at + 1 < text.size() ? 2 : 1);
}

// Each turn adds one line and moves start past it. The break always lies after start, so the loop
// ends even when width is too small for a single character.
void WrapParagraph(HDC dc, const std::string& text, int width, std::vector<std::string>& lines) {
  size_t start = 0;
  while (true) {
    if (TextWidth(dc, text, start, text.size()) <= width) {
      lines.push_back(text.substr(start));
      return;
    }
    // The longest run of whole characters that fits (at least one), and the
    // last place to break in it: after a blank or a backslash, or before a
    // blank that no longer fits.
    size_t last = start, end = NextChar(text, start), breakAt = std::string::npos;
    while (true) {
      // Only a one-byte character may be a break; the length test keeps the second half of a
      // double-byte one from passing for a backslash.
      if (end - last == 1 && (text[last] == ' ' || text[last] == '\\')) breakAt = end;
      if (end >= text.size()) break;
      const size_t next = NextChar(text, end);
      // Up to here start..end is known to fit, or is a single character; next is the end with one
      // more character.
      if (TextWidth(dc, text, start, next) > width) {
        // With room for three characters, "one two" stops at end = 3 on the blank: the line is
        // "one", and the next one starts at 4 with "two".
        if (text[end] == ' ') breakAt = end;
        break;
      }
      last = end;
      end = next;
    }
    // No blank or backslash in the run: break between characters, after at least one.
    if (breakAt == std::string::npos || breakAt <= start) breakAt = end;
    size_t stop = breakAt;
    while (stop > start && text[stop - 1] == ' ') --stop;  // the blank at a break
    lines.push_back(text.substr(start, stop - start));
    start = breakAt;
    while (start < text.size() && text[start] == ' ') ++start;
    // Only blanks were left, and they make no line of their own: "one " in a width of three
    // characters gives just "one".
    if (start >= text.size()) return;
  }
}

}  // namespace

std::vector<std::string> WrapText(HDC dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    // A line end at the very end of the text leaves one more empty paragraph: "a\n" gives "a" and
    // an empty line. An empty text gives one empty line.
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    if (paragraph.empty())
      lines.emplace_back();
    else
      WrapParagraph(dc, paragraph, width, lines);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Paints as the system's label does (its parent's colours, its font), the
// lines as WrapText breaks them; what does not fit below is cut off.
bool TMessageLabel::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_PAINT) return ui::Label::WndProc(msg, wp, lp, result);
  PAINTSTRUCT ps;
  // BeginPaint also marks the area as painted; without it the system would go on sending WM_PAINT.
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  // The parent's answer sets the text colours in dc as well as naming the brush, so it has to come
  // before any text is drawn.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(GetParent(hwnd_), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(hwnd_)));
  if (brush) FillRect(dc, &client, brush);
  auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
  // The font must be in dc before the metrics and WrapText, which both measure with it. It is
  // taken out again before EndPaint gives dc back.
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  int y = 0;
  for (const std::string& line : WrapText(dc, Caption(), client.right)) {
    // A line is drawn when its top is still inside, so the last one may show only in part.
    if (y >= client.bottom) break;
    TextOutA(dc, 0, y, line.data(), static_cast<int>(line.size()));
    y += metrics.tmHeight;
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
  result = 0;
  return true;
}


TMsgBox::TMsgBox() {
  // The handlers hold this box's address, so it must stay where it was built.
  Panel1.OnMouseDown = [this](ui::MouseButton, int, int) { Panel1MouseDown(); };
  Panel1.Build(*this, 465, 141, 240);
  if_close.OnClick = [this] { if_closeClick(); };

  Logo.SetTransparent(true);
  Logo.Create(*this, 24, 40, 32, 32);
  Label1.SetWordWrap(true);
  Label1.SetTransparent(true);
  Label1.Create(*this, 72, 40, 369, 57);
  bt_ok.SetDefault(true);
  bt_ok.OnClick = [this] { bt_okClick(); };
  bt_ok.Create(*this, 376, 104, 75, 25, "Ok");
}

// The match is exact, case included. With "warning" the box shows "Error" and kBadTitleMessage,
// and the caller's message is dropped.
void TMsgBox::Prepare(const std::string& title, const std::string& message) {
  bool known = std::any_of(std::begin(kTitles), std::end(kTitles),
                           [&](const char* t) { return title == t; });
  std::string caption = known ? title : "Error";
  SetCaption(caption);
  Panel1.SetCaption(caption);
  Logo.LoadIcon(caption);  // resource names match without regard to case
  Label1.SetCaption(known ? message : kBadTitleMessage);
}

void TMsgBox::Panel1MouseDown() { ui::BeginTitleDrag(Handle()); }
void TMsgBox::if_closeClick() { Close(); }
void TMsgBox::bt_okClick() { Close(); }

// ---------------------------------------------------------------- TDescBox

HBITMAP MakeStripeBitmap() {
  const int w = 10, h = 73;
  BITMAPINFO bi{};
  // The negative height puts the top row first in memory. At 32 bits a pixel the rows have no
  // padding, which is why y * w + x finds a pixel.
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  // Even rows are white; with 73 rows the first and the last both are.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = (y % 2) ? 0xE0E0E0 : 0xFFFFFF;
  return bmp;
}

TDescBox::TDescBox() {
  Border = ui::BorderStyle::None;
  Icons = {true, false, false};  // Alt+Space: Move and Close
  SetColor(ui::clBtnFace);
  AlphaBlend = true;
  AlphaBlendValue = 240;
  SetClientSize(329, 89);

  // Made first so that it lies above the outline where they meet.
  if_close.SetHint("Close");
  if_close.SetGlyph(ui::MakeInverseCloseGlyph());
  if_close.OnClick = [this] { if_closeClick(); };
  if_close.Create(*this, 306, 7, 16, 16);
  Image1.SetStretch(true);
  Image1.SetBitmap(MakeStripeBitmap());
  Image1.Create(*this, 8, 8, 39, 73);
  Label1.SetWordWrap(true);
  Label1.SetTransparent(true);
  Label1.Create(*this, 53, 8, 249, 73);
  Shape1.SetBrushClear(true);
  Shape1.SetPen(ui::clBlack, 3);
  Shape1.SetAlign(ui::Align::Client);
  Shape1.Create(*this, 0, 0, 329, 89);

  Timer1.SetInterval(2500);
  Timer1.OnTimer = [this] { if_closeClick(); };
}

void TDescBox::Prepare(const std::string& title, const std::string& description, uint16_t interval,
                       uint16_t left, uint16_t top) {
  SetCaption(title);
  // 255 bytes are still shown; from 256 on the fixed message takes their place.
  Label1.SetCaption(description.size() > kMaxDescription ? kTooLongMessage : description);
  Timer1.SetInterval(interval);
  Timer1.SetEnabled(true);
  // Only both at 0 mean centred: left 0 with top 5 is a position like any other.
  if (left != 0 || top != 0) {
    Placement = ui::Position::Designed;
    MoveTo(left, top);
  } else {
    Placement = ui::Position::ScreenCenter;
    CenterOnScreen();
  }
}

// Keeps a box shown without Prepare closing by itself, after the constructor's interval.
void TDescBox::FormShow() { Timer1.SetEnabled(true); }

// Reached from the close button and from the timer. The timer is stopped before closing so that it
// does not fire again on a closed box.
void TDescBox::if_closeClick() {
  CancelHint();
  Timer1.SetEnabled(false);
  Close();
}

}  // namespace dlgkit
