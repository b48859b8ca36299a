// The cleaner's fixed texts: captions, messages, status texts, file names and masks.
// Kept together so a wording is changed in one place only.
#pragma once

namespace cleaner::id {

// As inline constexpr, each name has a single definition for the whole program, so several source
// files can include this header and none has to define the texts separately.
inline constexpr char kAppTitle[] = "Quorvel";
inline constexpr char kVersionLine[] = "Quorvel Version 1.2.0.14";

// Files beside the program.
inline constexpr char kConfigFile[] = "config.set";
inline constexpr char kReportFile[] = "Disc Report.txt";
inline constexpr char kHelpFile[] = "quorvl.chm";
// The help's topics of the pages and dialogs (F1).
inline constexpr char kHelpFirstPage[] = "pages.htm#first";
inline constexpr char kHelpSecondPage[] = "pages.htm#found";
inline constexpr char kHelpThirdPage[] = "pages.htm#cleaning";
inline constexpr char kHelpSettings[] = "settings.htm";
inline constexpr char kHelpAbout[] = "index.htm";

// Settings file: section and keys, in the order they are written.
inline constexpr char kSettingsSection[] = "Settings";
inline constexpr char kKeyConfirmations[] = "Confirmations";
inline constexpr char kKeyAutolaunchOstrand[] = "AutolaunchOstrand";
inline constexpr char kKeySpecifiedExtension[] = "SpecifiedExtension";

// Message box titles; the title also chooses the box's icon.
inline constexpr char kTitleError[] = "Error";
inline constexpr char kTitleInformation[] = "Information";
inline constexpr char kTitleWarning[] = "Warning";

// Categories, in scan order.
inline constexpr char kNameTemp[] = "Temporary files";
inline constexpr char kNameOldBackup[] = "Old backup files";
inline constexpr char kNameOldFiles[] = "Old files";
inline constexpr char kNameStartMenu[] = "StartMenu junk";
inline constexpr char kNameExtraJunk[] = "Extra junk";
inline constexpr char kNameThumbnails[] = "Thumbnails";
inline constexpr char kNameExtSpec[] = "Specified Extension";

inline constexpr char kCaptionTemp[] = "Temporary files [secure]";
inline constexpr char kCaptionOldBackup[] = "Old unneeded backup files [care]";
inline constexpr char kCaptionOldFiles[] = "Old unneeded files [secure]";
inline constexpr char kCaptionStartMenu[] = "Clean StartMenu [secure]";
inline constexpr char kCaptionExtraJunk[] = "Clean disc of extra junk [secure + care]";
inline constexpr char kCaptionThumbnails[] = "All THUMBS.DB (thumbnails) files [care]";
inline constexpr char kCaptionExtSpec[] = "All files matching specified extension [care]";

inline constexpr char kDescTemp[] =
    "Temporary files are created by several applications and may be erased.";
inline constexpr char kDescOldBackup[] =
    "Old unneeded backup files includes all kind of backup files. ";
inline constexpr char kDescOldFiles[] =
    "Old files are represented by old unusable MS-DOS / Windows files.";
inline constexpr char kDescStartMenu[] = "This options cleans the StartMenu from unneeded links.";
inline constexpr char kDescExtraJunk[] =
    "Extra junk is represented by files that can't match a category above.";
inline constexpr char kDescThumbnails[] =
    "Thumbnails may be freely deleted if you do not make use of them.";
inline constexpr char kDescExtSpec[] =
    "All files matching the specified extension will be removed.";

inline constexpr char kBeginTemp[] = "Begin scan for temporary files...";
inline constexpr char kBeginOldBackup[] = "Begin scan for old backup files...";
inline constexpr char kBeginOldFiles[] = "Begin scan for old files...";
inline constexpr char kBeginStartMenu[] = "Begin scan for StartMenu unneeded files...";
inline constexpr char kBeginExtraJunk[] = "Begin scan for extra junk files...";
inline constexpr char kBeginThumbnails[] = "Begin scan for \"thumbs.db\" (thumbnails) files...";
inline constexpr char kBeginExtSpec[] = "Begin scan for files matching Specified Extension...";

// Masks, in the order they are tried.
inline constexpr const char* kMasksTemp[] = {"~*.*",  "*.~*",  "*.?~?", "*.$??", "*.$$$", "*.aps",
                                             "*.ilk", "*.pch", "*.rws", "*.sbr", "*.tmp"};
// Each "?" demands one character: "*.bk?" takes "notes.bk1" but not "notes.bk". A star may stand
// for nothing, so "backup*.wbk" takes "backup.wbk" as well as "backup of notes.wbk".
inline constexpr const char* kMasksOldBackup[] = {"*.bak", "backup*.wbk", "*.bk?",
                                                  "*.b#?", "*.s#?",       "*.chk"};
inline constexpr const char* kMasksOldFiles[] = {"*.old"};
inline constexpr const char* kMasksStartMenu[] = {"*.lnk"};
// The last two have no wildcard and so match just a file of exactly that name, in either letter
// case: "Finder.dat" fits, "finder.dat.txt" does not.
inline constexpr const char* kMasksExtraJunk[] = {"*.dmp", "*.dsm",      "*.fts",
                                                  "*.gid", "finder.dat", "checklist.ms"};
// Names are lower-cased before they are compared with a mask, so this also finds "Thumbs.db" and
// "THUMBS.DB".
inline constexpr const char* kMasksThumbnails[] = {"thumbs.db"};

// The special folder that category 3 searches.
inline constexpr char kRecentFolder[] = "Recent";

// Hint texts of the information icons.
inline constexpr char kHintStart[] = "Files of type: ";
// Ends in a comma and a blank to lead on to the next mask; kHintLast closes the row without them,
// as in "Files of type: [*.dmp], [*.gid]".
inline constexpr char kHintItem[] = "[%s], ";
inline constexpr char kHintLast[] = "[%s]";

// Presets.
inline constexpr char kPresetDefault[] = "Set Default";
inline constexpr char kPresetAll[] = "Set All";
inline constexpr char kPresetNone[] = "Set None";
inline constexpr char kMsgPresetDefault[] = "Default options for Quorvel set.";
inline constexpr char kMsgPresetAll[] = "All options for Quorvel set.";
inline constexpr char kMsgPresetNone[] = "No options for Quorvel set.";

// Scanner.
inline constexpr char kSearching[] = "Searching %s";
inline constexpr char kIdle[] = "Idle";
inline constexpr char kNothingFound[] =
    "Quorvel found no items matching the search criteria. Please correct the search settings.";
inline constexpr char kScanStopped[] = "Scanning Stopped! Operation was not fully completed.";
// Takes six integers in this order: found count, found KB, found MB, then the same three for the
// selected rows. A value left out or moved shifts those behind it.
inline constexpr char kSummary[] =
    "Objects found [Objects: %d, Size: %d KB / %d MB] / [Selected : %d, Size: %d KB / %d MB]";
// The leading blank lets the unit be joined straight to a number, "12" giving "12 KB".
// SizeTextToKB reads this form back from the list when a row is checked or unchecked, so the two
// have to change together.
inline constexpr char kUnitKB[] = " KB";
// Stands for 1024 KB in a size text, so SizeTextToKB turns "3 MB" into 3072.
inline constexpr char kUnitMB[] = " MB";

// Cleaning run.
inline constexpr char kTaskList[] = "Creating a list of files to remove";
inline constexpr char kTaskDelete[] = "Deleting files...";
inline constexpr char kTaskReport[] = "Completing a report";
inline constexpr char kErasing[] = "Erasing %s";
inline constexpr char kSkipping[] = "Skipping %s";
inline constexpr char kDone[] = "Done";
inline constexpr char kFinished[] = "Quorvel has finished its job!";
inline constexpr char kCouldNotErase[] = "Could not erase file \"%s\".";
inline constexpr char kWelcome[] = "Welcome to Quorvel!";

// Report lines.
inline constexpr char kReportGenerated[] = "Report generated %s, %s";
inline constexpr char kReportStatus[] = "Status";
// Six signs under the six letters of "Status"; kReportSkippedRule likewise has 13 for "Files
// Skipped". A reworded heading needs its rule redrawn to the new length.
inline constexpr char kReportStatusRule[] = "======";
inline constexpr char kReportFound[] = "Total files found: %d";
inline constexpr char kReportSelected[] = "Total selected files: %d";
inline constexpr char kReportRemoved[] = "Files removed from hard disc: %d";
inline constexpr char kReportErrors[] = "Errors / Skipped files: %d";
// No unit stands in this text, while FreedSpaceLine promises " KB" up to 1024 KB and " MB" above
// that, so the unit has to be joined on behind the number.
inline constexpr char kReportFreed[] = "Freed hard disc space: %d";
inline constexpr char kReportSkipped[] = "Files Skipped";
inline constexpr char kReportSkippedRule[] = "=============";

// Saving the report.
inline constexpr char kReportSaved[] = "Report was successfully saved as \"%s\".";
// The %s takes the path that WriteReport could not write; the result is the message
// EReportWriteError carries, so it has to make sense by itself.
inline constexpr char kUnableToWrite[] = "Unable to write to %s";

// Main window notices.
inline constexpr char kVoidExtension[] =
    "Specified Extension parameter was found left void. No files will be scanned matching a "
    "void filemask.";
inline constexpr char kHelpMissing[] =
    "Failed to locate Quorvel Compiled Help File [quorvl.chm]. Help is not available at this "
    "time. Please reinstall Quorvel.";

}  // namespace cleaner::id
