// The four forms of setup.exe, created at start in this order and kept to the end.
#pragma once

namespace setup {

class TAssistant;
class TMain;
class TAboutBox;
class TBrowseFolderForm;

extern TAssistant* Assistant;
extern TMain* Main;
extern TAboutBox* AboutBox;
extern TBrowseFolderForm* BrowseFolderForm;

// Makes the four forms (hidden) and returns the start-up window, the main form.
TAssistant& CreateSetupForms();

}  // namespace setup
