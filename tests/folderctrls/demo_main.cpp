// Shows the test form; used for the screenshot in docs/developer.md.
#include <windows.h>

#include "demo_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  app.Title = "Folder controls";
  SetCurrentDirectoryA("C:\\windows");
  TFolderDemo& form = app.CreateForm<TFolderDemo>();
  form.Show();
  // Open the drop-down a moment later, so a picture shows the drives too.
  ui::Timer drop;
  drop.SetInterval(800);
  drop.OnTimer = [&] {
    drop.SetEnabled(false);
    SendMessageA(form.DriveBox1.Handle(), CB_SHOWDROPDOWN, TRUE, 0);
  };
  drop.SetEnabled(true);
  app.Run(form);
  return 0;
}
