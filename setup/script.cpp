#include "script.h"

#include <algorithm>
#include <cstring>

#include "Deletion.h"
#include "ITools.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace setup {

const std::vector<TScriptKey>& SetupScriptKeys() {
  static const std::vector<TScriptKey> keys = {
      {id::kSectionSetup, "Title", TKeyKind::Text, id::kDefaultTitle},
      {id::kSectionSetup, "Publisher", TKeyKind::Text, ""},
      {id::kSectionSetup, "Root", TKeyKind::PathText, nullptr},
      {id::kSectionSetup, "AppFolder", TKeyKind::Text, ""},
      {id::kSectionSetup, "StoredObjects", TKeyKind::Integer, "0"},
      {id::kSectionSetup, "MinDiskSpace", TKeyKind::Integer, "0"},
      {id::kSectionSetup, "SelAppFolder", TKeyKind::Flag, "0"},
      {id::kSectionSetup, "Version", TKeyKind::Text, ""},
      {id::kSectionAdditional, "URL", TKeyKind::Text, ""},
      {id::kSectionGroups, "AppGroup", TKeyKind::Text, nullptr},
      {id::kSectionGroups, "SCount", TKeyKind::Integer, "0"},
      {id::kSectionGroups, id::kShortcutKeyPrefix, TKeyKind::ShortcutLine, ""},
      {id::kSectionGroups, id::kDesktopIconKey, TKeyKind::ShortcutLine, ""},
  };
  return keys;
}

// Fields are counted from 1. The three numbers become 0 where the field holds no number to read.
ShortcutLine ShortcutLine::Parse(const std::string& line) {
  ShortcutLine s;
  s.Name = ShortcutField(line, 1);
  s.Description = ShortcutField(line, 2);
  s.Target = ShortcutField(line, 3);
  s.Arguments = ShortcutField(line, 4);
  s.WorkingFolder = ShortcutField(line, 5);
  s.IconFile = ShortcutField(line, 6);
  // ShortcutField has already refused a malformed number.
  auto number = [&](int index) { return ParseIntegerText(ShortcutField(line, index)).value_or(0); };
  s.IconIndex = number(7);
  s.ShowCommand = number(8);
  // Only the low 16 bits are kept, so 65537 would become 1.
  s.HotKey = static_cast<uint16_t>(number(9));
  return s;
}

// Joins texts only and checks neither names nor existence. Name becomes the link's file name, so
// it has to be acceptable as one before it gets here.
ShellLinkArgs LinkForShortcut(const ShortcutLine& line, const std::string& targetFolder,
                              const std::string& root) {
  ShellLinkArgs a;
  a.LinkFile = AddSlash(targetFolder) + line.Name + id::kLinkExtension;
  a.Description = line.Description;
  // No separator is added, since root already ends in a backslash: "C:\Apps\" and "Tool\t.exe"
  // give "C:\Apps\Tool\t.exe".
  a.Target = root + line.Target;
  a.Arguments = line.Arguments;
  a.WorkingFolder = root + line.WorkingFolder;
  a.IconFile = root + line.IconFile;
  a.IconIndex = line.IconIndex;
  a.ShowCommand = line.ShowCommand;
  a.HotKey = line.HotKey;
  return a;
}

std::string TSetupScript::Title() const {
  return File.ReadString(id::kSectionSetup, "Title", id::kDefaultTitle);
}
bool TSetupScript::Titled() const { return File.HasKey(id::kSectionSetup, "Title"); }
std::string TSetupScript::Publisher() const {
  return File.ReadString(id::kSectionSetup, "Publisher");
}
std::string TSetupScript::RootText() const { return File.ReadString(id::kSectionSetup, "Root"); }
std::string TSetupScript::Root() const {
  const std::string text = RootText();
  if (text.empty()) throw EScriptError(id::kNoRoot);
  const std::string root = ExpandPathMacro(text);
  // A relative folder would land below wherever the setup was started from.
  if (!IsPlainPathForm(root)) throw EScriptError(Format(id::kRootNotAbsolute, root.c_str()));
  return root;
}
std::string TSetupScript::AppFolder() const {
  return File.ReadString(id::kSectionSetup, "AppFolder");
}
int32_t TSetupScript::StoredObjects() const {
  return File.ReadInteger(id::kSectionSetup, "StoredObjects", 0);
}
int32_t TSetupScript::MinDiskSpace() const {
  return File.ReadInteger(id::kSectionSetup, "MinDiskSpace", 0);
}
bool TSetupScript::SelAppFolder() const {
  return File.ReadBool(id::kSectionSetup, "SelAppFolder", false);
}
std::string TSetupScript::Version() const {
  return File.ReadString(id::kSectionSetup, "Version");
}
std::string TSetupScript::URL() const { return File.ReadString(id::kSectionAdditional, "URL"); }
std::string TSetupScript::AppGroup() const {
  return File.ReadString(id::kSectionGroups, "AppGroup", Title());
}
int32_t TSetupScript::SCount() const { return File.ReadInteger(id::kSectionGroups, "SCount", 0); }
std::string TSetupScript::Shortcut(int n) const {
  return File.ReadString(id::kSectionGroups, id::kShortcutKeyPrefix + std::to_string(n));
}
int32_t TSetupScript::HighestShortcut() const {
  int32_t highest = -1;
  for (const std::string& key : File.ReadKeys(id::kSectionGroups))
    highest = std::max(highest, ShortcutKeyNumber(key));
  return highest;
}
std::string TSetupScript::DesktopIcon() const {
  return File.ReadString(id::kSectionGroups, id::kDesktopIconKey);
}

std::string SetupTitle(const std::string& title) { return title + id::kTitleSuffix; }

// An empty appFolder gives root itself, final backslash included.
std::string InstallFolder(const std::string& root, const std::string& appFolder) {
  return root + appFolder;
}
// ProgramGroupFolder and DesktopFolder ask through this variable, so replacing it redirects both.
std::function<std::string(const std::string& name)> ShellFolderQuery = SpecialFolderPath;

std::string ProgramGroupFolder(const std::string& appGroup) {
  return ProgramGroupFolder(appGroup, ShellFolderQuery(id::kProgramsFolder));
}
std::string ProgramGroupFolder(const std::string& appGroup, const std::string& programs) {
  return AddSlash(programs) + appGroup;
}
std::string DesktopFolder() { return AddSlash(ShellFolderQuery(id::kDesktopFolder)); }
std::string WebShortcutFile(const std::string& installFolder, const std::string& title) {
  return AddSlash(installFolder) + title + id::kUrlExtension;
}
std::string RemovalProgram(const std::string& installFolder) {
  return AddSlash(installFolder) + id::kRemovalProgram;
}
std::string RemovalProgramStoredName(const std::string& appFolder) {
  return appFolder.empty() ? id::kRemovalProgram : AddSlash(appFolder) + id::kRemovalProgram;
}
bool IsRemovalProgram(const std::string& storedName, const std::string& appFolder) {
  std::string name = storedName;
  for (char& c : name)
    if (c == '/') c = '\\';
  return lstrcmpiA(name.c_str(), RemovalProgramStoredName(appFolder).c_str()) == 0;
}

}  // namespace setup
