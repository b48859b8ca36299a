#include "registration.h"

#include <algorithm>

#include "ITools.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace setup {

namespace {

// A folder or a path that cannot be queried counts as no file.
bool IsFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The product's own picture when its first link shows one that was installed;
// the removal program's otherwise.
std::string DisplayIconFor(const TSetupScript& script, const std::string& root,
                           const std::string& remover) {
  if (script.SCount() <= 0) return remover;
  try {
    const ShortcutLine first = ShortcutLine::Parse(script.Shortcut(0));
    if (first.IconFile.empty() || !IsFile(root + first.IconFile)) return remover;
    const std::string icon = root + first.IconFile;
    // Index 0 needs no suffix; index 2 gives the path followed by ",2".
    return first.IconIndex == 0 ? icon : icon + "," + std::to_string(first.IconIndex);
  } catch (const EConvertError&) {
    // A malformed number in the shortcut costs the product its own icon, not its entry.
    return remover;
  }
}

}  // namespace

std::function<TEntryWrite(const std::string&, const TUninstallEntry&, bool, std::string&)>
    UninstallEntryWriter = RegisterUninstallEntry;

TUninstallEntry UninstallEntryFor(const TSetupScript& script, const std::string& title,
                                  const std::string& root, const std::string& installFolder,
                                  uint64_t unpackedBytes, const SYSTEMTIME& today) {
  const std::string remover = RemovalProgram(installFolder);
  TUninstallEntry e;
  e.DisplayName = title;
  e.UninstallString = "\"" + remover + "\"";
  e.QuietUninstallString = e.UninstallString + " /S";
  e.DisplayIcon = DisplayIconFor(script, root, remover);
  e.Publisher = script.Publisher();
  e.URLInfoAbout = script.URL();
  // The folder without its final backslash, a drive's root with it.
  e.InstallLocation = installFolder.size() > 3 ? DelSlash(installFolder) : installFolder;
  char date[16];
  FormatTo(date, sizeof date, "%04u%02u%02u", unsigned(today.wYear) % 10000u,
           unsigned(today.wMonth) % 100u, unsigned(today.wDay) % 100u);
  e.InstallDate = date;
  e.DisplayVersion = script.Version();
  const uint64_t kib = unpackedBytes / 1024 + (unpackedBytes % 1024 ? 1 : 0);
  e.EstimatedSize = kib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kib);
  return e;
}

std::string RegisterProduct(const TUninstallEntry& entry, const std::string& title, bool titled,
                            const std::function<void(const std::string&)>& before) {
  const std::vector<std::string> keys = UninstallKeyNames(title, titled, entry.InstallLocation);
  if (keys.empty()) return Format(id::kNotListedName, title.c_str());
  // Its own key first, wherever it is; then the first free one. Each key's
  // values are recorded once, before its first write (the run lock keeps
  // other runs for the folder out meanwhile).
  std::vector<std::string> recorded;
  for (const bool mayCreate : {false, true}) {
    for (const std::string& key : keys) {
      std::string failure;
      if (before && std::find(recorded.begin(), recorded.end(), key) == recorded.end()) {
        before(key);
        recorded.push_back(key);
      }
      switch (UninstallEntryWriter(key, entry, mayCreate, failure)) {
        case TEntryWrite::Written:
          return "";
        case TEntryWrite::Failed:
          return Format(id::kNotListed, failure.c_str());
        case TEntryWrite::Missing:
        case TEntryWrite::OtherInstall:
          break;
      }
    }
  }
  return Format(id::kNotListedTaken, keys.back().c_str());
}

}  // namespace setup
