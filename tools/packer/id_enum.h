// Fixed texts of the packer, kept in one place.
#pragma once

namespace packer::id {

// How a script finding is printed: errors as "file:line: key: message", warnings
// with "warning: " after the line, as compilers do; without a line there is none.
inline constexpr char kErrorLine[] = "%s:%d: %s: %s";
inline constexpr char kWarningLine[] = "%s:%d: warning: %s: %s";
inline constexpr char kErrorNoLine[] = "%s: %s: %s";
inline constexpr char kWarningNoLine[] = "%s: warning: %s: %s";
inline constexpr char kSummary[] = "%s: %d error(s), %d warning(s)";
inline constexpr char kClean[] = "%s: no findings";

// The findings' messages, each printed after "file:line: key: "; %s takes values
// from the script, never the pattern. The script's layout.
inline constexpr char kUnknownSection[] = "unknown section; the setup does not read it";
inline constexpr char kUnknownSectionNear[] = "unknown section; did you mean [%s]?";
inline constexpr char kUnknownKey[] = "unknown key in [%s]; the setup does not read it";
inline constexpr char kUnknownKeyNear[] = "unknown key in [%s]; did you mean %s?";
inline constexpr char kKeyElsewhere[] = "unknown key in [%s]; %s belongs in [%s]";
inline constexpr char kOutsideSection[] = "outside any section; the setup does not read it";
inline constexpr char kRepeatedSection[] = "repeated; the setup reads only the one on line %d";
inline constexpr char kRepeatedKey[] = "repeated; the setup reads the value on line %d";
inline constexpr char kTooLong[] = "the value has %d characters; the setup reads only the first %d";
inline constexpr char kNotKeyValue[] = "not a [section] or key=value line; the setup ignores it";

// Values.
inline constexpr char kNotANumber[] = "\"%s\" is not a number; the setup reads %d";
inline constexpr char kNegative[] = "%d is negative";
inline constexpr char kRootMissing[] = "missing; the setup needs a folder to install into";
inline constexpr char kRootEmpty[] = "empty; the setup needs a folder to install into";
inline constexpr char kRefusedName[] = "\"%s\" is not a name the setup accepts";
inline constexpr char kNoScheme[] = "\"%s\" does not start with a scheme (such as \"https:\")";

// Shortcut lines.
inline constexpr char kFieldCount[] = "%d comma-ended fields; a shortcut line has nine";
inline constexpr char kFieldCountLastComma[] =
    "8 comma-ended fields; a shortcut line has nine (the last needs its comma too)";
inline constexpr char kTextAfterNinth[] =
    "\"%s\" after the ninth comma; a shortcut line has nine comma-ended fields";
inline constexpr char kFieldNotANumber[] = "field %d \"%s\" is not a number";
inline constexpr char kFieldRefusedName[] = "field %d \"%s\" is not a name the setup accepts";
inline constexpr char kFieldNotInCabinet[] = "field %d \"%s\" is not in the cabinet";
inline constexpr char kFieldNotFolderInCabinet[] = "field %d \"%s\" is not a folder in the cabinet";
inline constexpr char kLineNotRead[] = "not read; SCount is %d";
inline constexpr char kLineMissing[] =
    "%d, but Shortcut.%d is missing or empty; the setup makes no link for it";
inline constexpr char kDesktopNotMade[] =
    "not made; the setup makes no links unless SCount is above 0";

// The script against the cabinet.
inline constexpr char kStoredObjects[] = "%d, but the cabinet holds %d file(s)";
inline constexpr char kMinDiskSpace[] = "%d bytes, but the cabinet unpacks to %s bytes";
inline constexpr char kNoRemover[] = "%d, but the cabinet holds no \"%s\" for the UnInstall link";

// The script against the removal program's own script.
inline constexpr char kRemoverDiffers[] =
    "\"%s\"%s here, but \"%s\"%s in the script of the removal program %s";
inline constexpr char kRemoverLinkDiffers[] =
    "link name \"%s\" here, but \"%s\" in the script of the removal program %s";
inline constexpr char kDefaultMark[] = " (default)";
inline constexpr char kRemoverNoScript[] =
    "the removal program %s carries no removal script (pack it with \"packer removal\" first)";
inline constexpr char kRemoverBadLine[] =
    "field %d \"%s\" in the script of the removal program %s is not a number";
inline constexpr char kRemoverWinRoot[] =
    "\"<win>\" is not expanded by the removal program %s; it never finds the application "
    "folder";

}  // namespace packer::id
