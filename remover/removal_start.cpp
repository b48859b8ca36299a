#include "removal_start.h"

#include <stdexcept>

#include "ITools.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace remover {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

void WriteScript(const std::string& path, const std::string& bytes) {
  if (!WriteWholeFile(path, bytes)) throw std::runtime_error("Unable to write to " + path);
}

}  // namespace

bool StartRemoval(const THeldFile& exe, const std::string& scriptFolder,
                  TRemovalStart& start) {
  if (!ReadRemovalPackage(exe, start.Package)) return false;
  const std::string scriptPath = scriptFolder + id::kScriptName;
  WriteScript(scriptPath, start.Package.Script);
  const std::string ownFolder = FolderOf(exe.Path);
  if (ownFolder.empty() || SameFolder(ownFolder, scriptFolder)) {
    start.Script = ReadRemovalScript(TScriptFile(scriptPath), id::kDefaultTitle);
    return true;
  }
  // The folder the user started the program from may be writable by others:
  // the values come from a private copy, read once and then deleted.
  const std::string privatePath = ownFolder + id::kScriptName;
  WriteScript(privatePath, start.Package.Script);
  start.Script = ReadRemovalScript(TScriptFile(privatePath), id::kDefaultTitle);
  DeleteFileA(privatePath.c_str());
  return true;
}

std::string CorruptPackageText(const std::string& exePath) {
  return Format(id::kCorrupt, exePath.c_str());
}

}  // namespace remover
