// Tooltips with a drop shadow.
#include "Shadows.h"

bool WantsDropShadow(DWORD platformId, DWORD major, DWORD minor) {
  return platformId == VER_PLATFORM_WIN32_NT && (major > 5 || (major == 5 && minor >= 1));
}

void TShadowedHintWindow::CreateParams(Params& p) {
  ui::HintWindow::CreateParams(p);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&v)) return;
#pragma GCC diagnostic pop
  if (WantsDropShadow(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion))
    p.ClassStyle |= CS_DROPSHADOW;
}

void InstallShadowedHints() {
  ui::Application::Instance().SetHintWindowClass<TShadowedHintWindow>();
}

namespace {
// Unit start: the hint window class is set before the first form is made.
[[maybe_unused]] const bool installed = (InstallShadowedHints(), true);
}  // namespace
