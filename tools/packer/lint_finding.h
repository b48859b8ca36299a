// One finding of the script checks, printed in the compiler convention.
#pragma once
#include <string>
#include <vector>

namespace packer {

struct LintFinding {
  bool Error = true;  // false: a warning
  int Line = 0;       // 0: the key and its section are both missing
  std::string Key;    // "Shortcut.2", "[Setpu]"
  std::string Message;
};

// "setup.inf:12: Shortcut.2: field 7 "x" is not a number"; warnings carry
// "warning: " after the line number.
std::string FormatFinding(const std::string& file, const LintFinding& finding);
int ErrorCount(const std::vector<LintFinding>& findings);

}  // namespace packer
