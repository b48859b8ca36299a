#include "removal_start.h"

#include <stdexcept>

#include "TextFormat.h"
#include "id_enum.h"

namespace remover {

bool StartRemoval(const std::string& exePath, const std::string& scriptFolder,
                  TRemovalStart& start) {
  if (!ReadRemovalPackage(exePath, start.Package)) return false;
  const std::string scriptPath = scriptFolder + id::kScriptName;
  if (!WriteWholeFile(scriptPath, start.Package.Script))
    throw std::runtime_error("Unable to write to " + scriptPath);
  start.Script = std::make_unique<TScriptFile>(scriptPath);
  start.Title = start.Script->ReadString(id::kSectionSetup, "Title", id::kDefaultTitle);
  start.Publisher = start.Script->ReadString(id::kSectionSetup, "Publisher", "");
  return true;
}

std::string CorruptPackageText(const std::string& exePath) {
  return Format(id::kCorrupt, exePath.c_str());
}

}  // namespace remover
