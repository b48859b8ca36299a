// Fixed texts and names of the removal program.
#pragma once

namespace remover::id {

inline constexpr char kScriptName[] = "remover.inf";
// RunFromCopy gives the copy this name inside its fresh folder, whatever the original file is
// called.
inline constexpr char kProgramName[] = "remover.exe";
// The fresh folder in the temporary folder that the removal runs from.
inline constexpr char kCopyFolderPrefix[] = "QuorvelRemoval-";
inline constexpr char kSectionSetup[] = "Setup";
inline constexpr char kSectionGroups[] = "Groups";
inline constexpr char kDefaultTitle[] = "Application";
inline constexpr char kDefaultRoot[] = "<pf>";

inline constexpr char kTitleSuffix[] = " UnInstall";
inline constexpr char kWelcome[] = "Welcome to the %s UnInstall program";
inline constexpr char kNotice[] =
    "Welcome to the %s UnInstall program. This program will remove %s from your computer. It is "
    "recommended to close all opened windows and running programs before removing %s.";
inline constexpr char kPublisher[] = "Publisher: %s";
inline constexpr char kProgressLabel[] = "Removal progress:";
inline constexpr char kReady[] = "Press UnInstall to begin removing files...";
inline constexpr char kDone[] = "Done.";
inline constexpr char kDoneKept[] =
    "Done. Kept %s: a folder of Windows or of its users is never removed.";
// After "Done." or the sentence above.
inline constexpr char kKeptRefused[] =
    "Kept %s: a folder reached through a link, or not named as a plain drive path, is never "
    "removed.";
// Where the links are: all users' folders, and the user's own for installs made before.
inline constexpr char kCommonProgramsFolder[] = "CommonPrograms";
// The removal's journal: a run that failed, taken back, and what a run that
// did not end left.
inline constexpr char kTookBackRemoval[] = "Took back the removal: %s";
// After the path and the reason.
inline constexpr char kNothingRemoved[] =
    "Nothing was removed: \"%s) could not be, so everything was put back as it was.";
inline constexpr char kJournalInUse[] =
    "Another setup or removal for \"%s\" is running (its journal is in use): nothing was done. "
    "Wait for it to end, then remove again.";
inline constexpr char kJournalKept[] =
    "A run that did not end could not be settled whole: its journal is kept in \"%s\" for the "
    "administrator";
inline constexpr char kCommonDesktopFolder[] = "CommonDesktopDir";
inline constexpr char kProgramsFolder[] = "Programs";
inline constexpr char kDesktopFolder[] = "Desktop";
// Includes the dot, so it can be appended straight to a link's name.
inline constexpr char kLinkExtension[] = ".lnk";
// This prefix and the next end in a space, so the name that follows needs none.
inline constexpr char kUninstallPrefix[] = "UnInstall ";
inline constexpr char kGoToPrefix[] = "Go to ";
// The log's line for each thing the removal could not delete, and the reasons.
inline constexpr char kNotRemoved[] = "Not removed: \"%s\" (%s)";
// This and the next three texts are reasons for the second %s of kNotRemoved, as in: Not removed:
// "C:\App\a.dll" (in use).
inline constexpr char kLeftInUse[] = "in use";
inline constexpr char kLeftAccessDenied[] = "access denied";
inline constexpr char kLeftLink[] = "a link, left in place";
// Windows file names are Unicode, so one may hold characters that have no equivalent in the code
// page used by the ANSI file calls.
inline constexpr char kLeftUnspellable[] = "a name the system's code page cannot spell";
inline constexpr char kUnInstall[] = "UnInstall";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kFinish[] = "Finish";
// Also the caption of the About box.
inline constexpr char kAbout[] = "About";
inline constexpr unsigned kAboutCommand = 2486;

inline constexpr char kCorrupt[] =
    "UnInstall determined that the \"%s\" file is corrupt (bad .exe image). You have to manually "
    "uninstall the Application\r\n\r\nApplication terminated.";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kConfirmCaption[] = "Confirm";
// The box of programs that hold files of the product (Title in place of %s).
inline constexpr char kProgramsInUse[] =
    "These programs use files of %s that UnInstall is about to remove. Save your work in them "
    "and close them, then press Retry; or let UnInstall close them. Nothing has been removed "
    "yet.";
inline constexpr char kConfirmExit[] =
    "UnInstall is not completed yet. Are you sure you want to exit the UnInstall program?";

// This and the next three texts fill the About box's labels, each 265 by 16 pixels, so a longer
// text needs a new layout there.
inline constexpr char kAboutHeading[] = "Brannock UnInstall Wizard";
inline constexpr char kAboutNotice[] = "Removes what the Brannock Setup Wizard installed.";
// A fixed text, not read from the executable's version resource, so it changes only when edited
// here.
inline constexpr char kAboutVersion[] = "Version: 2.1.3.0";
inline constexpr char kAboutProductVersion[] = "Product Version: 2";

}  // namespace remover::id
