// quorvl32.exe: the disk cleaner.
#include <windows.h>

#include "Shadows.h"
#include "about_box.h"
#include "id_enum.h"
#include "main_window.h"
#include "settings_dialog.h"
#include "ui.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // An upgrade that closes the cleaner may start it again; a crash or a hang does not.
  RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
  InstallShadowedHints();
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  app.Title = cleaner::id::kAppTitle;
  auto& main = app.CreateForm<cleaner::TMain>();
  main.AboutBox = &app.CreateForm<cleaner::TAboutBox>();
  main.Settings = &app.CreateForm<cleaner::TSettings>();
  app.Run(main);
  return 0;
}
