// The product's entry in Apps & Features, as the install run makes it: what its
// values are and where they come from. Window-free; the registry itself is
// written by UninstallEntry (common).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "UninstallEntry.h"
#include "script.h"

namespace setup {

// The entry for a product installed into installFolder below root (which ends
// in a backslash), whose cabinet unpacked to unpackedBytes, installed today.
TUninstallEntry UninstallEntryFor(const TSetupScript& script, const std::string& title,
                                  const std::string& root, const std::string& installFolder,
                                  uint64_t unpackedBytes, const SYSTEMTIME& today);

// What writes the entry (RegisterUninstallEntry: the registry, never over
// another install's entry); a test that runs installs in a sandbox keeps the
// entries there.
extern std::function<TEntryWrite(const std::string& keyName, const TUninstallEntry& entry,
                                 bool mayCreate, std::string& failure)>
    UninstallEntryWriter;

// Writes the entry under the key of UninstallKeyNames that is already this
// install's own, else under the first one that is free (titled: the script
// names its Title), so that a reinstall keeps one entry. Empty when the
// product is listed; otherwise the finishing status that says why it is not.
// A product that cannot be listed is still installed: this is no error of the run.
// before, when given, is called with each key name before it may be written.
std::string RegisterProduct(const TUninstallEntry& entry, const std::string& title, bool titled,
                            const std::function<void(const std::string& key)>& before = nullptr);

}  // namespace setup
