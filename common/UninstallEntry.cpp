#include "UninstallEntry.h"

#include <windows.h>

#include "ITools.h"
#include "TextFormat.h"

namespace {

// Longest key name the registry takes.
constexpr size_t kMaxKeyName = 255;

// Closes the handle at the end of its scope, which is what makes the early returns below possible.
// Pass it by reference: a copy would close the same handle twice.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// The size counts the ending zero, which REG_SZ data has to include. An empty value is therefore
// stored as a lone zero, not removed; SetOptional is the one that removes.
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
  // A value that was not there is already in the wanted state, so a first install without a
  // publisher does not fail here.
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

std::string UninstallKeyName(const std::string& title) {
  // A backslash would make the registry take the title as a path to a deeper key.
  if (title.size() > kMaxKeyName || title.find_first_of("\\/") != std::string::npos ||
      !IsPlainSubPath(title))
    return "";
  return title;
}

namespace {

// Opens keyName below Uninstall; when create is true, made when missing
// (created tells which).
LONG OpenEntryKey(const std::string& keyName, bool create, Key& key, bool& created) {
  created = false;
  // UninstallKeyName gives back either the name unchanged or an empty text. The empty test is
  // needed beside the comparison: an empty name would equal its own refusal, and the path would
  // then lead to the Uninstall key itself.
  if (keyName.empty() || UninstallKeyName(keyName) != keyName) return ERROR_INVALID_NAME;
  const std::string path = std::string(kUninstallKey) + "\\" + keyName;
  // Query as well as set, because RegisterUninstallEntry reads InstallLocation through the handle
  // it then writes with.
  const REGSAM access = KEY_SET_VALUE | KEY_QUERY_VALUE;
  if (!create) return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key.h);
  DWORD disposition = 0;
  const LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, access, nullptr, &key.h, &disposition);
  created = disposition == REG_CREATED_NEW_KEY;
  return rc;
}

LONG WriteValues(HKEY key, const TUninstallEntry& entry) {
  LONG rc = ERROR_SUCCESS;
  // The rows refer to the entry's strings without copying them, so the table is good only while
  // entry lives. These texts are written even when empty.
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
  // The first failure skips every later write and is the code returned; values written before it
  // stay in the key.
  for (const auto& t : texts)
    if (rc == ERROR_SUCCESS) rc = SetText(key, t.name, t.value);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key, "Publisher", entry.Publisher);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key, "URLInfoAbout", entry.URLInfoAbout);
  if (rc == ERROR_SUCCESS) rc = SetOptional(key, "DisplayVersion", entry.DisplayVersion);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key, "EstimatedSize", entry.EstimatedSize);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key, "NoModify", 1);
  if (rc == ERROR_SUCCESS) rc = SetNumber(key, "NoRepair", 1);
  return rc;
}

// FNV-1a over the folder's comparable form: a short, stable code for one folder.
std::string FolderCode(const std::string& folder) {
  // Long names are looked up only for a path that has a short one: a name the
  // system made short holds a '~'.
  const std::string form = ComparableFolderForm(folder, true);
  if (form.empty()) return "";
  uint32_t hash = 2166136261u;
  for (unsigned char c : form) {
    hash ^= c;
    hash *= 16777619u;
  }
  char code[9];
  FormatTo(code, sizeof code, "%08X", static_cast<unsigned>(hash));
  return code;
}

}  // namespace

std::vector<std::string> UninstallKeyNames(const std::string& title, bool titled,
                                           const std::string& installFolder) {
  std::vector<std::string> names;
  if (titled && !UninstallKeyName(title).empty()) names.push_back(title);
  const std::string code = FolderCode(installFolder);
  if (!code.empty()) {
    // The suffix adds 11 characters, so a title of up to 244 still fits the limit of 255. One of
    // 245 to 255 can have only the plain title key, and the list can come out empty.
    const std::string own = UninstallKeyName(title + " (" + code + ")");
    if (!own.empty()) names.push_back(own);
  }
  return names;
}

// Replaces whatever entry is under keyName without asking whose it is; RegisterUninstallEntry is
// the one that checks the folder first.
std::string WriteUninstallEntry(const std::string& keyName, const TUninstallEntry& entry) {
  Key key;
  bool created = false;
  LONG rc = OpenEntryKey(keyName, true, key, created);
  if (rc == ERROR_SUCCESS) rc = WriteValues(key.h, entry);
  return rc == ERROR_SUCCESS ? "" : SystemErrorText(static_cast<DWORD>(rc));
}

TEntryWrite RegisterUninstallEntry(const std::string& keyName, const TUninstallEntry& entry,
                                   bool mayCreate, std::string& failure) {
  Key key;
  bool created = false;
  LONG rc = OpenEntryKey(keyName, mayCreate, key, created);
  // Only a plain "not found" counts as Missing. A refused name or denied access goes on to Failed
  // with its text.
  if (rc == ERROR_FILE_NOT_FOUND && !mayCreate) return TEntryWrite::Missing;
  // A key made just now has no InstallLocation yet and would be taken for another install's. An
  // existing key without that value is treated as another's and left alone.
  if (rc == ERROR_SUCCESS && !created) {
    // Checked on the handle the values then go through.
    std::string location;
    if (!RegReadString(key.h, "InstallLocation", location) ||
        !SameFolder(location, entry.InstallLocation))
      return TEntryWrite::OtherInstall;
  }
  if (rc == ERROR_SUCCESS) rc = WriteValues(key.h, entry);
  if (rc == ERROR_SUCCESS) return TEntryWrite::Written;
  failure = SystemErrorText(static_cast<DWORD>(rc));
  return TEntryWrite::Failed;
}

bool ReadUninstallEntry(const std::string& keyName, TUninstallEntry& entry) {
  if (UninstallKeyName(keyName).empty()) return false;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + keyName).c_str(), 0,
                    KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS)
    return false;
  // Cleared only once the key is open, so a false return leaves the caller's entry as it was.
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
  // Read into a local and taken over only when it is a DWORD that fits; otherwise EstimatedSize
  // stays 0.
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
  // The delete below works from the parent's handle and the bare name, so the check and the delete
  // use the same parent key.
  Key uninstall;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ENUMERATE_SUB_KEYS, &uninstall.h) !=
      ERROR_SUCCESS)
    return TEntryRemoval::NotThere;
  {
    // The inner block closes this handle before the delete, since a key deleted while open lingers
    // until its last handle is closed.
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
