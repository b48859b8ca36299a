// The removal program: its window and About box, then the message loop.
#include <windows.h>

#include "about_box.h"
#include "main_window.h"
#include "ui.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  int rc = 0;
  ui::Guarded([&] {
    remover::TMain& main = app.CreateForm<remover::TMain>();
    if (!main.PackageLoaded()) {
      rc = 1;
      return;
    }
    app.CreateForm<remover::TAboutBox>();
    app.Run(main);
  });
  return rc;
}
