// Shows the test form; used for the screenshot in the README's developer notes.
#include <windows.h>

#include "demo_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  app.Title = "Folder controls";
  SetCurrentDirectoryA("C:\\windows");
  TFolderDemo& form = app.CreateForm<TFolderDemo>();
  form.Show();
  app.Run(form);
  return 0;
}
