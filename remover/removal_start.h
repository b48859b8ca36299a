// What the removal program does when it starts, without its window: reads its
// own package, writes the removal script as "remover.inf" into the folder of
// the program the user started, and reads the title and publisher from it.
#pragma once
#include <memory>
#include <string>

#include "Scripts.h"
#include "removal_package.h"

namespace remover {

struct TRemovalStart {
  RemovalPackage Package;
  std::unique_ptr<TScriptFile> Script;
  std::string Title;
  std::string Publisher;
};

// False when the package of exePath is missing or damaged: nothing is written.
// scriptFolder ends in a backslash. Raises std::runtime_error ("Unable to write
// to ...") when the script cannot be written.
bool StartRemoval(const std::string& exePath, const std::string& scriptFolder,
                  TRemovalStart& start);

// The text of the "Error" box for a program without its package.
std::string CorruptPackageText(const std::string& exePath);

}  // namespace remover
