// Fixed texts and names of the setup program, kept in one place.
#pragma once

namespace setup::id {

// Unpacking.
// The unpack folder: this prefix and a random name, in the system's Windows\Temp.
inline constexpr char kUnpackFolderPrefix[] = "QuorvelSetup-";
inline constexpr char kScriptName[] = "setup.inf";
inline constexpr char kCabinetName[] = "data.cab";
inline constexpr char kBesideNotUsed[] =
    "Not used: \"%s\" lies beside the package, which installs only what it carries.";
inline constexpr char kDefaultBitmapName[] = "default.bmp";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kCorruptPackage[] =
    "Setup Assistant determined that either the \"%s\" file is corrupt (bad .exe image) or the "
    "Script file controlling the installation process was not found. Please obtain another copy "
    "of the original installation kit.\r\n\r\nApplication terminated.";
inline constexpr char kSignedWithoutPackage[] =
    "Setup Assistant determined that the \"%s\" file is signed but carries no installation "
    "package. A signed Setup installs only what it carries. Please obtain another copy of the "
    "original installation kit.\r\n\r\nApplication terminated.";
inline constexpr char kMissingFile[] =
    "Setup Assistant determined that the \"%s\" file is missing or corrupted. Please obtain "
    "another copy of the original installation kit.\r\n\r\nApplication terminated.";
// Unpacking failures that have no text of their own (default error report).
inline constexpr char kCannotReadPackage[] = "Cannot read the setup package \"%s\": %s";
inline constexpr char kCannotCreateFile[] = "Cannot create \"%s\": %s";
inline constexpr char kCannotMakeUnpackFolder[] =
    "Cannot create a folder to unpack into in \"%s\": %s";
inline constexpr char kNotABitmap[] = "The setup picture is not a valid Windows bitmap.";
// The install journal: a run that failed, or one that did not end, taken back.
inline constexpr char kRolledBack[] = "Rolled back: %s";
inline constexpr char kTakingBackLeft[] = "Taking back an install into \"%s\" that did not end...";
inline constexpr char kJournalKept[] =
    "The install into \"%s\" that did not end could not be taken back whole: its journal is "
    "kept in \"%s\" for the administrator";
inline constexpr char kJournalDropped[] =
    "The install into \"%s\" that did not end could not be taken back whole: the journal kept "
    "from an earlier one stays in \"%s\", and this one is deleted";
inline constexpr char kJournalInUse[] =
    "Another install into \"%s\" is running (its journal \"%s\" is in use): nothing was done. "
    "Wait for it to end, then install again.";

// What did not fit in memory, named by the step it stopped.
inline constexpr char kNoMemoryForPicture[] =
    "Not enough memory for the setup picture of \"%s\" (%u bytes): %s";
inline constexpr char kNoMemoryDuring[] = "Not enough memory. The setup stopped at: %s";

// Start-up window.
inline constexpr char kAssistantCaption[] = "Assistant";
inline constexpr char kAssistantLaunching[] = "The Setup Assistant is launching Setup...";

// Script.
inline constexpr char kSectionSetup[] = "Setup";
inline constexpr char kSectionAdditional[] = "Additional";
inline constexpr char kSectionGroups[] = "Groups";
inline constexpr char kDefaultTitle[] = "Application";
inline constexpr char kTitleSuffix[] = " Setup";
inline constexpr char kShortcutKeyPrefix[] = "Shortcut.";
inline constexpr char kDesktopIconKey[] = "DesktopIcon";
inline constexpr char kLinkTargetUnspelt[] =
    "The setup script's %s (section Groups) points a link to \"%s\", a file whose name this "
    "system's ANSI code page cannot spell; links are made in that code page.";
// A per-machine install's links are all users': the common Start menu's
// Programs and the public desktop, where only administrators write.
inline constexpr char kProgramsFolder[] = "CommonPrograms";
inline constexpr char kDesktopFolder[] = "CommonDesktopDir";
// This extension and the next include their dot, so they are appended to a bare name without
// adding one.
inline constexpr char kUrlExtension[] = ".url";
inline constexpr char kLinkExtension[] = ".lnk";
inline constexpr char kRemovalProgram[] = "remover.exe";
inline constexpr char kNoRoot[] =
    "The setup script does not name the folder to install into (Root in section Setup).";
inline constexpr char kRootNotAbsolute[] =
    "The folder to install into, \"%s\", is not a full path on a drive or a network share "
    "(Root in section Setup, or the Program Files folder the system names).";

// Cabinet extraction.
inline constexpr char kCabinetError[] = "Cabinet error %d (type %d)";
inline constexpr char kApiError[] = "Error %d: %s";
inline constexpr char kUnsafeStoredName[] =
    "Cabinet error %d (type %d): the stored name \"%s\" would be written outside the destination "
    "folder";
inline constexpr char kCabinetSet[] =
    "Cabinet error %d (type %d): the cabinet continues in the next cabinet \"%s\", which this "
    "setup does not read";
inline constexpr char kLinkInPath[] =
    "Cabinet error %d (type %d): \"%s\" would be written through the link \"%s\"";
inline constexpr char kFileInUse[] =
    "Cabinet error %d (type %d): \"%s\" is in use by a running program and cannot be replaced. "
    "Close that program, then install again.";
inline constexpr char kPathTooLong[] =
    "Cabinet error %d (type %d): the path \"%s\" is longer than this system allows";
inline constexpr char kNotUtf8StoredName[] =
    "Cabinet error %d (type %d): the stored name \"%s\" is marked as UTF-8 but is not UTF-8";

// Setup window and install run (used by the window).
inline constexpr char kWelcome[] = "Welcome to the %s Setup program";
inline constexpr char kNotice[] =
    "Welcome to the %s Setup program. This program will set up %s onto your computer. It is "
    "recommended to close all opened windows and running programs before installing %s.";
inline constexpr char kPublisher[] = "Publisher: %s";
inline constexpr char kPressInstall[] = "Press Install to begin installing files...";
inline constexpr char kDecompressing[] = "Decompressing: \"%s\", size: %s";
inline constexpr char kDone[] = "Done.";
inline constexpr char kCreatingUrl[] = "Creating URL information...";
inline constexpr char kCreatingLink[] = "Creating Shell Link: \"%s\"";
inline constexpr char kCreatingUrlLink[] = "Creating URL Link: \"%s\"";
inline constexpr char kInternetShortcutHeader[] = "[InternetShortcut]\r\n";
inline constexpr char kInternetShortcutUrl[] = "URL=";
inline constexpr char kUninstallPrefix[] = "UnInstall ";
inline constexpr char kRemovePrefix[] = "Remove ";
inline constexpr char kGoToPrefix[] = "Go to ";
inline constexpr char kGoToDescription[] = "Go to the Internet for ";
// The finishing status when the product could not be listed in Apps & Features.
inline constexpr char kNotListedName[] =
    "Done. Not listed in Apps & Features: the title \"%s\" cannot name its entry, which takes "
    "one plain name of at most 255 characters.";
inline constexpr char kNotListed[] = "Done. Not listed in Apps & Features: %s";
inline constexpr char kNotListedTaken[] =
    "Done. Not listed in Apps & Features: the entry \"%s\" belongs to another install.";
inline constexpr char kConfirmCaption[] = "Confirm";
// The box of programs that hold files the upgrade replaces (Title in place of %s).
inline constexpr char kProgramsInUse[] =
    "These programs use files that %s Setup is about to replace. Save your work in them and "
    "close them, then press Retry; or let Setup close them. Nothing has been changed yet.";
inline constexpr char kConfirmExit[] =
    "Setup is not completed yet. Are you sure you want to exit the Setup program?";
inline constexpr char kFinish[] = "Finish";
inline constexpr int kAboutCommand = 2486;

// The windows' texts.
inline constexpr char kRequired[] = "Required %s";
// FreeSpaceText supplies the %s, so the folder dialog's label takes text and not a byte count.
inline constexpr char kFree[] = "Free %s";
inline constexpr char kSelectPath[] = "Select Path...";
inline constexpr char kLookIn[] = "Look in:";
inline constexpr char kBrowseThisFolder[] = "Browse this folder:";
inline constexpr char kOK[] = "OK";
inline constexpr char kExit[] = "Exit";
inline constexpr char kInstall[] = "Install";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kInstallationProgress[] = "Installation progress:";
inline constexpr char kAbout[] = "About";
inline constexpr char kAboutHeading[] = "Brannock Setup Wizard";
// A fixed literal, not read from the program's version resource, so a version change has to be
// made here by hand.
inline constexpr char kAboutVersion[] = "Version: 2.1.3.0";
inline constexpr char kAboutProductVersion[] = "Product Version: 2";
inline constexpr char kMainCaption[] = "*";
// Stands in the folder dialog's two space labels from construction until FormShow replaces it with
// the real figures.
inline constexpr char kPlaceholder[] = "*";

// A name from the script that would put a file outside the folder it belongs in.
inline constexpr char kNameLeavesFolder[] =
    "The setup script names \"%s\" for a file in \"%s\", but that name would leave the "
    "folder. Nothing was written there.";
// Unlike kLinkInPath this has no %d pair, so the two are not interchangeable: passing it through
// RaiseCabinetError would hand an integer to a %s.
inline constexpr char kWritesThroughLink[] =
    "\"%s\" would be written through the link \"%s\". Nothing was written there.";
inline constexpr char kCannotWriteFile[] = "Cannot create file \"%s\". %s";
// The log's line for a product folder outside Program Files that the run did not make.
inline constexpr char kFolderKeepsRights[] =
    "The folder \"%s\" was there already: it keeps the rights it has.";

// A silent install (/S) ends where the folder dialog would open.
inline constexpr char kSilentAsksFolder[] =
    "The setup script asks for the folder to be chosen (SelAppFolder), which a silent install "
    "cannot do. Nothing was installed.";
// Takes three strings in the order folder, space required, space free; swapping the last two would
// still format but reverse the meaning.
inline constexpr char kSilentNoRoom[] =
    "Too little free space for \"%s\": %s required, %s free. Nothing was installed.";

}  // namespace setup::id
