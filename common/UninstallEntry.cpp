#include "UninstallEntry.h"

#include <windows.h>

#include "ITools.h"

namespace {

// Longest key name the registry takes.
constexpr size_t kMaxKeyName = 255;

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

LONG SetText(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

LONG SetNumber(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

// An optional text: written when set, removed when not.
LONG SetOptional(HKEY key, const char* name, const std::string& value) {
  if (!value.empty()) return SetText(key, name, value);
  const LONG rc = RegDeleteValueA(key, name);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

std::string UninstallKeyName(const std::string& title) {
  if (title.size() > kMaxKeyName || title.find_first_of("\\/") != std::string::npos ||
      !IsPlainSubPath(title))
    return "";
  return title;
}

std::string WriteUninstallEntry(const std::string& keyName, const TUninstallEntry& entry) {
  if (keyName.empty() || UninstallKeyName(keyName) != keyName)
    return SystemErrorText(ERROR_INVALID_NAME);
  Key key;
  LONG rc =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + keyName).c_str(), 0,
                      nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key.h, nullptr);
  if (rc != ERROR_SUCCESS) return SystemErrorText(static_cast<DWORD>(rc));
  const struct {
    const char* name;
    const std::string& value;
  } texts[] = {
      {"DisplayName", entry.DisplayName},
      {"UninstallString", entry.UninstallString},
      {"QuietUninstallString", entry.QuietUninstallString},
      {"DisplayIcon", entry.DisplayIcon},
      {"InstallLocation", entry.InstallLocation},
      {"InstallDate", entry.InstallDate},
  };
  for (const auto& t : texts)
    if (rc == ERROR_SUCCESS) rc = SetText(key.h, t.name, t.value);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key.h, "Publisher", entry.Publisher);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key.h, "URLInfoAbout", entry.URLInfoAbout);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key.h, "DisplayVersion", entry.DisplayVersion);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key.h, "EstimatedSize", entry.EstimatedSize);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key.h, "NoModify", 1);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key.h, "NoRepair", 1);
  return rc == ERROR_SUCCESS ? "" : SystemErrorText(static_cast<DWORD>(rc));
}

bool ReadUninstallEntry(const std::string& keyName, TUninstallEntry& entry) {
  if (UninstallKeyName(keyName).empty()) return false;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + keyName).c_str(), 0,
                    KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS)
    return false;
  entry = TUninstallEntry{};
  RegReadString(key.h, "DisplayName", entry.DisplayName);
  RegReadString(key.h, "UninstallString", entry.UninstallString);
  RegReadString(key.h, "QuietUninstallString", entry.QuietUninstallString);
  RegReadString(key.h, "DisplayIcon", entry.DisplayIcon);
  RegReadString(key.h, "Publisher", entry.Publisher);
  RegReadString(key.h, "URLInfoAbout", entry.URLInfoAbout);
  RegReadString(key.h, "InstallLocation", entry.InstallLocation);
  RegReadString(key.h, "InstallDate", entry.InstallDate);
  RegReadString(key.h, "DisplayVersion", entry.DisplayVersion);
  DWORD type = 0, size = sizeof entry.EstimatedSize;
  DWORD value = 0;
  if (RegQueryValueExA(key.h, "EstimatedSize", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &size) == ERROR_SUCCESS &&
      type == REG_DWORD)
    entry.EstimatedSize = value;
  return true;
}

TEntryRemoval DeleteUninstallEntry(const std::string& keyName, const std::string& installFolder) {
  // The rule keeps the name to one part below Uninstall, never empty.
  if (UninstallKeyName(keyName).empty()) return TEntryRemoval::NotThere;
  Key uninstall;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ENUMERATE_SUB_KEYS, &uninstall.h) !=
      ERROR_SUCCESS)
    return TEntryRemoval::NotThere;
  {
    Key product;
    if (RegOpenKeyExA(uninstall.h, keyName.c_str(), 0, KEY_QUERY_VALUE, &product.h) !=
        ERROR_SUCCESS)
      return TEntryRemoval::NotThere;
    std::string location;
    if (!RegReadString(product.h, "InstallLocation", location) ||
        !SameFolder(location, installFolder))
      return TEntryRemoval::OtherFolder;
  }
  // RegDeleteKey takes no key that has keys below it.
  return RegDeleteKeyA(uninstall.h, keyName.c_str()) == ERROR_SUCCESS ? TEntryRemoval::Deleted
                                                                      : TEntryRemoval::Failed;
}
