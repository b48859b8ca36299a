// A product's entry in Apps & Features (Add/Remove Programs): the key
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\<name> and its values.
// A 32-bit program on 64-bit Windows reads and writes the registry's 32-bit
// view there, as the platform redirects it; a 64-bit one the 64-bit view.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The key a product's title registers under: the title itself, when it is one
// name under the rule of IsPlainSubPath (a single part: no backslash or slash)
// and no longer than a key name may be; empty otherwise.
std::string UninstallKeyName(const std::string& title);

// The keys one install of a product may be listed under, in the order tried:
// the title's key (only when the package names its Title), then the key of its
// own: the title, a blank and eight hex digits in parentheses that the install
// folder's full path gives ("Quorvel (0A1B2C3D)"), the same for the same folder
// however its path is written. A name the rule of UninstallKeyName refuses is
// left out.
std::vector<std::string> UninstallKeyNames(const std::string& title, bool titled,
                                           const std::string& installFolder);

struct TUninstallEntry {
  std::string DisplayName;
  std::string UninstallString;       // the quoted removal program
  std::string QuietUninstallString;  // the same, followed by " /S"
  std::string DisplayIcon;
  std::string Publisher;     // left out when empty
  std::string URLInfoAbout;  // left out when empty
  std::string InstallLocation;
  std::string InstallDate;     // YYYYMMDD
  std::string DisplayVersion;  // left out when empty
  uint32_t EstimatedSize = 0;  // KiB
  // NoModify and NoRepair are always 1: the setup offers neither.
};

// Writes the entry under keyName (made when missing). Optional values left
// empty are removed, so an upgrade keeps none of an earlier release's. Empty on
// success, else the platform's text for the failure.
std::string WriteUninstallEntry(const std::string& keyName, const TUninstallEntry& entry);

enum class TEntryWrite { Written, Missing, OtherInstall, Failed };

// Writes the entry under keyName only when that key is this install's own (its
// InstallLocation names the entry's), or, with mayCreate, when there is no
// such key yet: another install's entry is never touched (OtherInstall).
// Missing: no such key and mayCreate false. failure gets the platform's text
// when Failed.
TEntryWrite RegisterUninstallEntry(const std::string& keyName, const TUninstallEntry& entry,
                                   bool mayCreate, std::string& failure);

// Reads the entry's texts and EstimatedSize; false when there is no such key.
bool ReadUninstallEntry(const std::string& keyName, TUninstallEntry& entry);

enum class TEntryRemoval { Deleted, NotThere, OtherFolder, Failed };

// Deletes the key keyName, and only it, when its InstallLocation names
// installFolder (the same folder, however written). The Uninstall key itself,
// a key of another folder and a key with keys below it are left alone.
TEntryRemoval DeleteUninstallEntry(const std::string& keyName, const std::string& installFolder);
