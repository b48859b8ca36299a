/*
 * Copies the three settings between in-memory variables and one section of a script file, where
 * loading and saving name the same section and keys, and the overloads without a path pass on the
 * one from SettingsFilePath().
 */
#include "settings.h"

#include "ITools.h"
#include "Scripts.h"
#include "id_enum.h"

namespace cleaner {

bool Confirmations = true;
bool AutolaunchOstrand = true;
std::string SpecifiedExtension;

std::string SettingsFilePath() { return AppPath() + id::kConfigFile; }

void LoadSettings() { LoadSettings(SettingsFilePath()); }

void LoadSettings(const std::string& filePath) {
  const TScriptFile file(filePath);
  // The fallbacks here match the initial values of the variables above, so a program that has not
  // loaded yet and one that found no file behave alike; change both together.
  Confirmations = file.ReadBool(id::kSettingsSection, id::kKeyConfirmations, true);
  AutolaunchOstrand = file.ReadBool(id::kSettingsSection, id::kKeyAutolaunchOstrand, true);
  SpecifiedExtension = file.ReadString(id::kSettingsSection, id::kKeySpecifiedExtension, "");
}

void SaveSettings() { SaveSettings(SettingsFilePath()); }

void SaveSettings(const std::string& filePath) {
  TScriptFile file(filePath);
  file.WriteBool(id::kSettingsSection, id::kKeyConfirmations, Confirmations);
  file.WriteBool(id::kSettingsSection, id::kKeyAutolaunchOstrand, AutolaunchOstrand);
  file.WriteString(id::kSettingsSection, id::kKeySpecifiedExtension, SpecifiedExtension);
}

}  // namespace cleaner
