// What the removal program does when it starts, without its window: reads its
// own package, writes the removal script as "remover.inf" into the folder of
// the program the user started, and reads the script's values once.
#pragma once
#include <string>

#include "removal_package.h"
#include "removal_run.h"

namespace remover {

struct TRemovalStart {
  RemovalPackage Package;
  TRemovalScript Script;
};

// False when the package of the held file exe is missing or damaged: nothing is written.
// scriptFolder ends in a backslash. The values are read from a file in the
// running program's own folder, never from scriptFolder's file when the two
// differ: a copy's folder is one only administrators can write. Raises
// std::runtime_error ("Unable to write to ...") when the script cannot be written.
bool StartRemoval(const THeldFile& exe, const std::string& scriptFolder,
                  TRemovalStart& start);

// The text of the "Error" box for a program without its package.
std::string CorruptPackageText(const std::string& exePath);

}  // namespace remover
