// A program that holds its own file while it runs, for the tests of programs
// in use: "in_use_holder.exe CAPTION" shows a window with that caption and
// closes when asked; "in_use_holder.exe CAPTION refuse" says no when asked
// whether it may close, and stays on WM_CLOSE too.
#include <windows.h>

#include <cstring>

namespace {

bool refuse = false;

LRESULT CALLBACK HolderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_QUERYENDSESSION:
      return refuse ? FALSE : TRUE;
    case WM_CLOSE:
      if (!refuse) DestroyWindow(h);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const char* caption = __argc > 1 ? __argv[1] : "Holder";
  refuse = __argc > 2 && std::strcmp(__argv[2], "refuse") == 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = HolderProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QuorvelInUseHolder";
  RegisterClassA(&wc);
  HWND h = CreateWindowA(wc.lpszClassName, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                         100, nullptr, nullptr, instance, nullptr);
  if (!h) return 2;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
