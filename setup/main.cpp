// setup.exe: installs the product carried in the package appended to this file.
#include <windows.h>

#include "assistant.h"
#include "forms.h"
#include "ui.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The shell link object and the folder controls' shell icons need COM.
  CoInitialize(nullptr);
  ui::Application& app = ui::Application::Instance();
  app.Initialize();
  setup::TAssistant& assistant = setup::CreateSetupForms();
  app.Run(assistant);
  CoUninitialize();
  return 0;
}
