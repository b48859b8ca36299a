// The borderless-window template and its glyphs.
#include "look.h"

namespace ui {

// The system runs its move loop inside this SendMessage call, so the function returns only when
// the drag is over.
void BeginTitleDrag(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_SYSCOMMAND, 0xF012, 0);
}

namespace {
// A 14 x 14 24-bit bitmap painted pixel by pixel by paint(x, y) -> colour.
template <class F>
HBITMAP MakeGlyph(F paint) {
  const int n = 14;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = n;
  bi.bmiHeader.biHeight = -n;  // top-down
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits a row is exactly 14 DWORDs with no padding, which is what lets a pixel be addressed
  // as y * n + x.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      COLORREF c = paint(x, y);
      // A COLORREF keeps red in its low byte, a DIB pixel keeps blue there, so the two change
      // places: RGB(255, 0, 0), 0x0000FF, is stored as 0xFF0000.
      px[y * n + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return bmp;
}

bool OnCross(int x, int y) {
  // Two diagonals across (2..11, 2..11), three pixels thick.
  if (x < 2 || x > 11 || y < 2 || y > 11) return false;
  // d1 is 0 on the falling diagonal and d2 on the rising one, whose ends add up to 13 (2 + 11). At
  // (2, 11) d1 is -9 but d2 is 0, so the pixel is on the cross.
  int d1 = x - y, d2 = x + y - 13;
  return (d1 >= -1 && d1 <= 1) || (d2 >= -1 && d2 <= 1);
}
}  // namespace

HBITMAP MakeCloseGlyph() {
  return MakeGlyph([](int x, int y) { return OnCross(x, y) ? clWhite : clFuchsia; });
}

HBITMAP MakeMinimizeGlyph() {
  return MakeGlyph([](int x, int y) {
    bool bar = (y == 10 && x >= 4 && x < 10) || (y == 11 && x >= 3 && x < 11);
    return bar ? clWhite : clFuchsia;
  });
}

HBITMAP MakeInverseCloseGlyph() {
  // The transparent colour must sit at the bottom-left corner: keep a magenta rim there.
  return MakeGlyph([](int x, int y) {
    // OnCross is false here, so the corner would turn black and the square, not the X, would be
    // left out when drawn.
    if (x == 0 && y == 13) return clFuchsia;
    return OnCross(x, y) ? clFuchsia : clBlack;
  });
}

TitleStrip::TitleStrip(std::string caption, bool withMinimize) : withMinimize_(withMinimize) {
  caption_ = std::move(caption);
}

void TitleStrip::Build(Form& form, int clientWidth, int clientHeight, BYTE opacity) {
  form.Border = BorderStyle::None;
  form.Placement = Position::ScreenCenter;
  form.SetColor(clWhite);
  form.AlphaBlend = true;
  form.AlphaBlendValue = opacity;
  form.SetCaption(caption_);
  // The system menu (Alt+Space): Move, Minimize as the strip has it, Close.
  form.Icons = {true, withMinimize_, false};
  form.SetCloseControl(&CloseButton);
  form.SetClientSize(clientWidth, clientHeight);

  SetColor(clBlack);
  SetFont(Font{"Arial", 8, true, false, false, clWhite});
  SetAlign(Align::Top);
  if (!OnMouseDown)
    OnMouseDown = [this](MouseButton, int, int) {
      if (Form* f = ParentForm()) BeginTitleDrag(f->Handle());
    };
  SetTabOrderLast();
  Create(form, 0, 0, clientWidth, kHeight);

  // Buttons first: the first-made child is on top where they overlap the underline.
  CloseButton.SetHint("Close");
  CloseButton.SetGlyph(MakeCloseGlyph());
  CloseButton.Create(*this, clientWidth - 21, 4, 16, 16);
  if (withMinimize_) {
    MinimizeButton.SetHint("Minimize");
    MinimizeButton.SetGlyph(MakeMinimizeGlyph());
    MinimizeButton.Create(*this, clientWidth - 44, 4, 16, 16);
  }
  Underline.SetKind(Bevel::Kind::BottomLine);
  Underline.SetAlign(Align::Bottom);
  Underline.Create(*this, 0, kHeight - 10, clientWidth, 10);

  for (Shape* edge : {&LeftEdge, &RightEdge, &BottomEdge}) {
    edge->SetBrush(clBlack);
    edge->SetPen(clBlack, 0);
  }
  LeftEdge.SetAlign(Align::Left);
  RightEdge.SetAlign(Align::Right);
  BottomEdge.SetAlign(Align::Bottom);
  BottomEdge.Create(form, 0, clientHeight - 3, clientWidth, 3);
  LeftEdge.Create(form, 0, kHeight, 3, clientHeight - kHeight - 3);
  RightEdge.Create(form, clientWidth - 3, kHeight, 3, clientHeight - kHeight - 3);
}

}  // namespace ui
