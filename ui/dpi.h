// Screen resolution. Layouts, fonts and pictures are described at 96 DPI (100 %);
// the form layer converts them to the pixels of the monitor a window is on.
#pragma once
#include <windows.h>

namespace ui {

constexpr int kDesignDpi = 96;

// The resolution of the whole screen (what a system-aware program is given).
int ScreenDpi();
// The resolution of the monitor a window is on; the screen's where the system
// cannot say (GetDpiForWindow and GetDpiForMonitor arrived with Windows 10 1607
// and 8.1).
int WindowDpi(HWND window);

// 96-DPI units to pixels at dpi, rounded, and back.
inline int ScaleTo(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }
inline int UnscaleFrom(int value, int dpi) { return MulDiv(value, kDesignDpi, dpi); }

// The window rectangle for a client rectangle, with the frame metrics of dpi
// where the system has them per resolution.
void AdjustWindowRectForDpi(RECT& r, DWORD style, DWORD exStyle, int dpi);

// Draws a bitmap into (x, y, w, h), scaled when the sizes differ: opaque
// pictures with halftone smoothing, transparent ones (leaving out the colour of
// their bottom-left pixel) pixel by pixel, so no trace of that colour bleeds
// into their edges.
void DrawPicture(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, bool transparent);

}  // namespace ui
