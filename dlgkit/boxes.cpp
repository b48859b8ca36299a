// The message box and the description box.
#include "boxes.h"

#include <algorithm>

namespace dlgkit {

const char* const kTitles[4] = {"Error", "Information", "Question", "Warning"};
const char kBadTitleMessage[] = "An error has ocured while trying to access encapsulated Message.";
const char kTooLongMessage[] = "Internal error has occured.";

// ---------------------------------------------------------------- TMsgBox

TMsgBox::TMsgBox() {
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
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = (y % 2) ? 0xE0E0E0 : 0xFFFFFF;
  return bmp;
}

TDescBox::TDescBox() {
  Border = ui::BorderStyle::None;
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
  Label1.SetCaption(description.size() > kMaxDescription ? kTooLongMessage : description);
  Timer1.SetInterval(interval);
  Timer1.SetEnabled(true);
  if (left != 0 || top != 0) {
    Placement = ui::Position::Designed;
    MoveTo(left, top);
  } else {
    Placement = ui::Position::ScreenCenter;
    CenterOnScreen();
  }
}

void TDescBox::FormShow() { Timer1.SetEnabled(true); }

void TDescBox::if_closeClick() {
  CancelHint();
  Timer1.SetEnabled(false);
  Close();
}

}  // namespace dlgkit
