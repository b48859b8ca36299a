// What the silent-install benchmark's product holds and its script makes, for
// both sides: the setup.exe /S that installs it, and the bare PE32 process
// (bench/bare32 --deploy) that makes the same by hand.
#pragma once

namespace silent_product {

inline constexpr char kAppFolder[] = "App";  // below Root
inline constexpr char kProgram[] = "App\\app.exe";
inline constexpr char kLinkName[] = "Bench App";  // the group's one link of the script
inline constexpr char kLinkDescription[] = "Find and delete junk files";
inline constexpr char kPublisher[] = "The Quorvel Project";
inline constexpr char kVersion[] = "1.6.0";

}  // namespace silent_product
