// The setup script ("setup.inf"): its keys with their kinds and defaults, the
// expanded root, the folders derived from it, and the shortcut line.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Scripts.h"
#include "setup_errors.h"

namespace setup {

enum class TKeyKind { Text, PathText, Integer, Flag, ShortcutLine };

struct TScriptKey {
  const char* Section;
  const char* Key;  // "Shortcut." stands for Shortcut.0 .. Shortcut.(SCount-1)
  TKeyKind Kind;
  const char* Default;  // nullptr: Title's value (AppGroup) or no usable default (Root)
};

// Every key the setup program reads, in the order of the script's description.
const std::vector<TScriptKey>& SetupScriptKeys();

// One shortcut definition: nine comma-terminated fields.
struct ShortcutLine {
  std::string Name;           // 1
  std::string Description;    // 2
  std::string Target;         // 3, relative to Root
  std::string Arguments;      // 4
  std::string WorkingFolder;  // 5, relative to Root
  std::string IconFile;       // 6, relative to Root
  int32_t IconIndex = 0;      // 7
  int32_t ShowCommand = 0;    // 8
  uint16_t HotKey = 0;        // 9

  // Splits a line with ShortcutField; EConvertError for a bad number.
  static ShortcutLine Parse(const std::string& line);
};

// What CreateShellLink receives for a shortcut line in a target folder.
struct ShellLinkArgs {
  std::string LinkFile, Description, Target, Arguments, WorkingFolder, IconFile;
  int32_t IconIndex = 0;
  int32_t ShowCommand = 0;
  uint16_t HotKey = 0;
};
ShellLinkArgs LinkForShortcut(const ShortcutLine& line, const std::string& targetFolder,
                              const std::string& root);

// Reads the keys through TScriptFile; nothing is cached.
class TSetupScript {
 public:
  explicit TSetupScript(std::string path) : File(std::move(path)) {}

  std::string Title() const;
  bool Titled() const;  // the script names its Title (else Title() is the default)
  std::string Publisher() const;
  std::string RootText() const;  // as written
  // Root through ExpandPathMacro, ending in a backslash; EScriptError when empty or
  // not a full path on a drive or share.
  std::string Root() const;
  std::string AppFolder() const;
  int32_t StoredObjects() const;
  int32_t MinDiskSpace() const;
  bool SelAppFolder() const;
  std::string Version() const;  // the product's version for Apps & Features; optional
  std::string URL() const;
  std::string AppGroup() const;  // defaults to Title
  int32_t SCount() const;
  std::string Shortcut(int n) const;
  // The highest n of a Shortcut.n key in section Groups; -1 when there is none.
  int32_t HighestShortcut() const;
  std::string DesktopIcon() const;

  TScriptFile File;
};

// The program's and the window's title: Title + " Setup".
std::string SetupTitle(const std::string& title);

// The shell folders the run puts links into (all users' "CommonPrograms" and
// "CommonDesktopDir"); tests point them at folders of their own.
extern std::function<std::string(const std::string& name)> ShellFolderQuery;

// Derived folders; root is the expanded Root (ends in a backslash).
std::string InstallFolder(const std::string& root, const std::string& appFolder);
std::string ProgramGroupFolder(const std::string& appGroup);
// The same below a programs folder looked up already.
std::string ProgramGroupFolder(const std::string& appGroup, const std::string& programs);
std::string DesktopFolder();
std::string WebShortcutFile(const std::string& installFolder, const std::string& title);
std::string RemovalProgram(const std::string& installFolder);
// The removal program's name in the cabinet: AppFolder\remover.exe.
std::string RemovalProgramStoredName(const std::string& appFolder);
// True when a stored name is that one (compared as the file system compares).
bool IsRemovalProgram(const std::string& storedName, const std::string& appFolder);

}  // namespace setup
