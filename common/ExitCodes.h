// What a silent run of the setup or removal program ends with (/S): 0 when it
// did its work, otherwise the kind of failure, one code each. The README lists them.
#pragma once

namespace exitcode {

inline constexpr int kDone = 0;
// An error none of the codes below names.
inline constexpr int kOtherError = 1;
// The program's own package is missing or damaged.
inline constexpr int kDamagedPackage = 2;
// The package could not be unpacked.
inline constexpr int kUnpacking = 3;
// The script lacks a value, names an unsafe name or holds a bad number.
inline constexpr int kScript = 4;
// The cabinet could not be extracted, or the web shortcut not written.
inline constexpr int kExtraction = 5;
// Too little free space, or the script asks for the folder dialog.
inline constexpr int kNoRoom = 6;
// A file of the product is held by a running program.
inline constexpr int kFileInUse = 7;
// The /LOG= path was refused before anything was done: it passes through a
// junction or symbolic link, it is not a plain path of a drive or a share (an
// NT or device path), or its file has further names (hard links).
inline constexpr int kLogRefused = 8;
// The removal left files of the product for another reason than a running
// program (access denied, a name the code page cannot spell); the log names each.
inline constexpr int kNotRemoved = 9;
// "<program>.local" lies beside the program: Windows would take the program's
// side-by-side libraries (the common controls) from it. Nothing was done.
inline constexpr int kLocalRedirection = 10;
// Another setup or removal of the product (of its folder) is under way.
// Nothing was done.
inline constexpr int kAnotherRun = 11;

}  // namespace exitcode
