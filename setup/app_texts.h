// Fixed texts of the setup program's windows that the core's constants do not hold.
#pragma once

namespace app_texts {

inline constexpr char kRequired[] = "Required %s";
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
inline constexpr char kAboutVersion[] = "Version: 2.1.3.0";
inline constexpr char kAboutProductVersion[] = "Product Version: 2";
inline constexpr char kMainCaption[] = "*";
inline constexpr char kPlaceholder[] = "*";

// A name from the script that would put a file outside the folder it belongs in.
inline constexpr char kNameLeavesFolder[] =
    "The setup script names \"%s\" for a file in \"%s\", but that name would leave the "
    "folder. Nothing was written there.";
inline constexpr char kCannotWriteFile[] = "Cannot create file \"%s\". %s";

}  // namespace app_texts
