// Fixed texts of the packer, kept in one place.
#pragma once

namespace packer::id {

// The command line.
inline constexpr char kUsage[] =
    "usage:\n"
    "  packer setup --exe SETUP.EXE --bitmap PIC.BMP --script SETUP.INF\n"
    "               (--cabinet DATA.CAB | --files DIR) -o OUT.EXE [--force]\n"
    "  packer removal --exe REMOVER.EXE --bitmap PIC.BMP --script REMOVER.INF -o OUT.EXE\n"
    "  packer lint SETUP.INF [--files DIR | --cabinet DATA.CAB] [--remover REMOVER.EXE]\n"
    "  packer info FILE\n"
    "  packer check FILE\n";
// These texts have neither prefix nor newline; the lines for stderr further down add both.
inline constexpr char kUnknownCommand[] = "unknown command or wrong arguments";
inline constexpr char kUnknownArgument[] = "unknown argument \"%s\"";
inline constexpr char kMissingValue[] = "missing value after %s";
inline constexpr char kMissingOption[] = "missing %s";
inline constexpr char kNotALintOption[] = "%s is not a lint option";
inline constexpr char kLintOnlyOption[] = "%s is a lint option";
// A setup package must have a cabinet section, so one source is required there; a lint run can do
// without, hence the "at most one" text below.
inline constexpr char kExactlyOneSource[] = "give exactly one of --cabinet and --files";
inline constexpr char kAtMostOneSource[] = "give at most one of --cabinet and --files";

// How the packer's own messages are printed (on stderr).
inline constexpr char kUsageErrorLine[] = "packer: %s\n";
// The newline belongs to this frame, so a message put into it must not end with one.
inline constexpr char kFailureLine[] = "packer: error: %s\n";
inline constexpr char kPackageWarningLine[] = "packer: warning: %s: %s\n";
inline constexpr char kPackageErrorLine[] = "packer: error: %s: %s\n";
// A whole line with its own prefix and newline: putting it into kFailureLine would double both.
inline constexpr char kNotWritten[] =
    "packer: error: %s not written (use --force to write it anyway)\n";

// Reading the parts and writing the package.
inline constexpr char kEmptyPart[] = "%s \"%s\" is empty";
inline constexpr char kPartExecutable[] = "executable";
inline constexpr char kPartPicture[] = "picture";
inline constexpr char kPartScript[] = "script";
inline constexpr char kPartCabinet[] = "cabinet";
inline constexpr char kPartTooLarge[] = "the %s \"%s\" is %llu bytes; the packer takes at most %llu";
inline constexpr char kPackageTooLarge[] =
    "the package would be %llu bytes; a package holds less than %llu bytes (2 GiB)";
inline constexpr char kPackageOutgrown[] =
    "the package passed %llu bytes while \"%s\" was compressed; a package holds less than "
    "%llu bytes (2 GiB)";
inline constexpr char kStoredFileTooLarge[] =
    "\"%s\" is %llu bytes; a cabinet holds files of at most %llu bytes";
inline constexpr char kTooManyFiles[] = "\"%s\" holds %llu files; a cabinet holds at most %llu";
inline constexpr char kOutOfMemory[] = "not enough memory for %s";
inline constexpr char kCannotOpen[] = "cannot open \"%s\"";
inline constexpr char kCannotRead[] = "cannot read \"%s\"";
inline constexpr char kNoTempFile[] = "cannot make a temporary file";
inline constexpr char kCannotCreate[] = "cannot create \"%s\"";
inline constexpr char kCannotWrite[] = "cannot write \"%s\"";
// Has no place for a file name, so the line around it must name the file, as kPackageWarningLine
// does with its first %s.
inline constexpr char kSignatureDropped[] =
    "signed: its signature is dropped (appending the package would leave one that covers "
    "nothing); sign the package after packing";
inline constexpr char kDamagedProgram[] = "the executable \"%s\" is damaged: %s";

// A signed file's certificate table (the PE security directory) that is damaged.
inline constexpr char kTableOutsideFile[] =
    "the security directory names a certificate table that does not lie inside the file";
// One text for each damaged state; SignatureDamage picks among these four, and they also fit the
// %s of kInfoDamaged.
inline constexpr char kTableNotAtEnd[] = "the certificate table does not end at the file's end";
inline constexpr char kTableInsideImage[] =
    "the certificate table lies inside the program's headers or sections";
inline constexpr char kNotATable[] = "the certificate table holds no signed-data certificate";

// "packer info" and "packer check" (on stdout).
inline constexpr char kInfoFile[] = "file: %s\nsize: %llu\n";
inline constexpr char kInfoNoPackage[] = "kind: none (no package trailer)\n";
inline constexpr char kInfoUnsigned[] = "signature: none\n";
// Size first, then offset: a table of 512 bytes at 4096 prints "512 bytes at 4096". Swapped
// arguments would compile without complaint.
inline constexpr char kInfoSigned[] =
    "signature: a certificate table of %u bytes at %u\n";
inline constexpr char kInfoDamaged[] = "signature: damaged: %s\n";
// PayloadOffset is printed signed, as it is stored, so a negative one shows as such. The last %s
// takes kCrcMatches or kCrcDiffers.
inline constexpr char kInfoSetup[] =
    "kind: setup package (20-byte trailer)\nPayloadOffset: %d\nBitmapSize: %u\n"
    "ScriptSize: %u\nCabinetSize: %u\nReserved: 0x%08X (CRC-32 %s)\n";
// One number fewer than the setup form, since a removal package has no cabinet; the two argument
// lists cannot be exchanged.
inline constexpr char kInfoRemoval[] =
    "kind: removal package (16-byte trailer)\nPayloadOffset: %d\nBitmapSize: %u\n"
    "ScriptSize: %u\nReserved: 0x%08X (CRC-32 %s)\n";
inline constexpr char kCrcMatches[] = "matches";
inline constexpr char kCrcDiffers[] = "does not match";
inline constexpr char kSound[] = "%s: %s package is sound\n";
// The second %s is kKindSetup or kKindRemoval. The verdict covers the package's layout and sum;
// the signature is left to the tool it names.
inline constexpr char kSoundSigned[] =
    "%s: %s package is sound and signed (a certificate table of %u bytes; "
    "\"osslsigncode verify\" checks the signature)\n";
inline constexpr char kKindSetup[] = "setup";
inline constexpr char kKindRemoval[] = "removal";
// How "packer check" names the script inside a package in its findings.
inline constexpr char kPackedScript[] = ":setup.inf";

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
// Takes the suggested section, not the unknown one, which the finding's key already shows.
inline constexpr char kUnknownSectionNear[] = "unknown section; did you mean [%s]?";
inline constexpr char kUnknownKey[] = "unknown key in [%s]; the setup does not read it";
inline constexpr char kUnknownKeyNear[] = "unknown key in [%s]; did you mean %s?";
// Three texts in this order: the section the key stands in, the key, the section it belongs in.
inline constexpr char kKeyElsewhere[] = "unknown key in [%s]; %s belongs in [%s]";
inline constexpr char kOutsideSection[] = "outside any section; the setup does not read it";
inline constexpr char kRepeatedSection[] = "repeated; the setup reads only the one on line %d";
// The number is the line that counts, not the line of the finding, which is printed in front.
inline constexpr char kRepeatedKey[] = "repeated; the setup reads the value on line %d";
// Length found, then length read: a value of 300 characters with a limit of 259 gives "has 300
// characters; ... only the first 259".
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
inline constexpr char kFieldUnspeltName[] =
    "field %d \"%s\" names a stored file whose name the ANSI code page cannot spell; links are "
    "made in that code page";
inline constexpr char kFieldNotFolderInCabinet[] = "field %d \"%s\" is not a folder in the cabinet";
inline constexpr char kLineNotRead[] = "not read; SCount is %d";
// Starts with a bare number because the key comes before it: a count of 3 with no second line
// reads "3, but Shortcut.2 is missing or empty".
inline constexpr char kLineMissing[] =
    "%d, but Shortcut.%d is missing or empty; the setup makes no link for it";
inline constexpr char kDesktopNotMade[] =
    "not made; the setup makes no links unless SCount is above 0";

// The script against the cabinet.
inline constexpr char kStoredObjects[] = "%d, but the cabinet holds %d file(s)";
// The unpacked total is passed as text, so it is not bound to the range of %d; the sizes of
// several stored files can add up to more.
inline constexpr char kMinDiskSpace[] = "%d bytes, but the cabinet unpacks to %s bytes";
inline constexpr char kNoRemover[] = "%d, but the cabinet holds no \"%s\" for the UnInstall link";

// The script against the removal program's own script.
inline constexpr char kRemoverDiffers[] =
    "\"%s\"%s here, but \"%s\"%s in the script of the removal program %s";
inline constexpr char kRemoverLinkDiffers[] =
    "link name \"%s\" here, but \"%s\" in the script of the removal program %s";
inline constexpr char kRemoverLinkMissing[] =
    "link \"%s\" is not named in the script of the removal program %s, which deletes the "
    "group's links by name: the link and its group would stay";
// The leading space is needed because the mark follows a closing quote directly.
inline constexpr char kDefaultMark[] = " (default)";
inline constexpr char kRemoverNoScript[] =
    "the removal program %s carries no removal script (pack it with \"packer removal\" first)";
inline constexpr char kRemoverBadLine[] =
    "field %d \"%s\" in the script of the removal program %s is not a number";
inline constexpr char kRemoverWinRoot[] =
    "\"<win>\" is not expanded by the removal program %s; it never finds the application "
    "folder";

}  // namespace packer::id
