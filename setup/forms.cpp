/*
 * Creates the forms through the application object and publishes their addresses as globals. Each
 * pointer stays null until its form's constructor has returned, so constructors cannot rely on it.
 */
#include "forms.h"

#include "about_box.h"
#include "assistant.h"
#include "browse_folder.h"
#include "main_window.h"

namespace setup {

TAssistant* Assistant = nullptr;
TMain* Main = nullptr;
TAboutBox* AboutBox = nullptr;
TBrowseFolderForm* BrowseFolderForm = nullptr;

TAssistant& CreateSetupForms() {
  ui::Application& app = ui::Application::Instance();
  Assistant = &app.CreateForm<TAssistant>();
  Main = &app.CreateForm<TMain>();
  AboutBox = &app.CreateForm<TAboutBox>();
  BrowseFolderForm = &app.CreateForm<TBrowseFolderForm>();
  return *Assistant;
}

}  // namespace setup
