// The cleaner's three user settings, kept in memory for the whole run and stored in
// "config.set" beside the program.
#pragma once
#include <string>

namespace cleaner {

// In-memory settings, read by the rest of the cleaner directly.
extern bool Confirmations;              // announce each failed deletion with an "Error" box
extern bool AutolaunchOstrand;          // kept and written back only
extern std::string SpecifiedExtension;  // the seventh category's mask, verbatim

// AppPath() + "config.set".
std::string SettingsFilePath();

// Fill the settings from the file; a missing file, section or key gives the defaults
// (true, true, empty). Never writes.
void LoadSettings();
void LoadSettings(const std::string& filePath);

// Write the three keys in order. A failed write raises "Unable to write to <path>" and
// the keys after it are not written.
void SaveSettings();
void SaveSettings(const std::string& filePath);

}  // namespace cleaner
