// Screen resolution and scaled drawing.
#include "dpi.h"

#include "ui.h"

namespace ui {

namespace {

// Looked up at run time: older systems (and some Wine versions) lack them.
template <class F>
F SystemFunction(const char* library, const char* name) {
  // A library that is already loaded is used as it is; otherwise it is loaded from the system
  // directory alone. It is not freed, so the function pointers kept in statics stay valid. Null
  // means that the caller must use its fallback.
  HMODULE module = GetModuleHandleA(library);
  if (!module) module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Values outside 48 to 960 count as wrong readings and become the design resolution, so 144 passes
// and 0 does not.
int Sane(int dpi) { return dpi >= 48 && dpi <= 960 ? dpi : kDesignDpi; }

}  // namespace

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return Sane(dpi);
}

// Tries the window's own value, then its monitor's, then the screen's. A zero or a failure moves
// on to the next, and the lookups run once.
int WindowDpi(HWND window) {
  static const auto forWindow = SystemFunction<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
  if (window && forWindow)
    if (const UINT dpi = forWindow(window)) return Sane(static_cast<int>(dpi));
  static const auto forMonitor =
      SystemFunction<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor");
  if (window && forMonitor) {
    UINT x = 0, y = 0;
    // MDT_EFFECTIVE_DPI
    if (SUCCEEDED(forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) && y)
      return Sane(static_cast<int>(y));
  }
  return ScreenDpi();
}

void AdjustWindowRectForDpi(RECT& r, DWORD style, DWORD exStyle, int dpi) {
  static const auto forDpi =
      SystemFunction<AdjustForDpiFn>("user32.dll", "AdjustWindowRectExForDpi");
  // FALSE says that the window has no menu bar. The older call below ignores dpi.
  if (forDpi && forDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
}

void DrawPicture(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, bool transparent) {
  BITMAP bm{};
  if (!GetObject(bitmap, sizeof bm, &bm)) return;
  // Read before the bitmap is selected below, because it cannot be in two device contexts at once.
  const COLORREF key = transparent ? TransparentColor(bitmap) : 0;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  if (transparent) {
    // gdi32's own: msimg32 would be one more library to load from beside the program.
    GdiTransparentBlt(dc, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, key);
  } else if (w == bm.bmWidth && h == bm.bmHeight) {
    // An equal size needs no scaling, so the pixels are copied unchanged.
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
  } else {
    const int mode = SetStretchBltMode(dc, HALFTONE);
    POINT origin;
    SetBrushOrgEx(dc, 0, 0, &origin);  // HALFTONE leaves it undefined
    StretchBlt(dc, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    SetStretchBltMode(dc, mode);
  }
  // The bitmap belongs to the caller and must be out of the memory DC before that is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace ui
