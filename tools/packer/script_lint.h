// Checks a setup script the way the setup and removal programs will read it,
// against the cabinet and the removal program when they are at hand. Every
// finding names its line and key, so an author meets each mistake before a user.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package_check.h"

namespace packer {

// Where a key or a section stands in a script, as the profile functions see
// the file: blanks trimmed, names compared without regard to case, lines
// beginning with ";" left out. Of sections of the same name, and of keys of the
// same name in one section, the profile functions read only the first.
struct ScriptEntry {
  int Line = 0;
  std::string Section;  // empty before the first section
  std::string Key;      // empty for a section header or a line without "="
  std::string Text;     // the trimmed line
  enum Kind { SectionHeader, KeyValue, Other } Type = Other;
  int FirstLine = 0;  // a repeated section or key: where the one that is read stands
};
std::vector<ScriptEntry> ScanScript(const std::string& text);

// A removal program to compare the setup script with.
struct RemoverScript {
  std::string Name;  // as the findings show it: a stored name or a path
  bool HasScript = false;
  std::vector<uint8_t> Script;  // the removal script's bytes
};

// The removal script appended to a removal program; false when the program
// carries no whole removal package (read up to its certificate table when signed).
bool RemovalScriptOf(const ByteSource& program, std::vector<uint8_t>& script);
inline bool RemovalScriptOf(const std::vector<uint8_t>& program, std::vector<uint8_t>& script) {
  return RemovalScriptOf(MemorySource(program), script);
}

struct LintInput {
  std::string ScriptPath;  // read through the profile functions, as the setup reads it
  bool HasCabinet = false;
  std::vector<CabinetEntry> Cabinet;
  std::vector<RemoverScript> Removers;
};

// Every finding, in line order.
std::vector<LintFinding> LintSetupScript(const LintInput& input);

// What "packer lint" is given: the script, at most one of a files folder and a
// cabinet, and a removal program. The cabinet's own AppFolder\remover.exe is
// compared too. Raises std::runtime_error when an input cannot be read.
struct LintSources {
  std::string Script;
  std::string Files;
  std::string Cabinet;
  std::string Remover;
};
std::vector<LintFinding> LintFromSources(const LintSources& sources);

// The cabinet's AppFolder\remover.exe, when it holds one, with its script.
std::vector<RemoverScript> CabinetRemovers(const std::function<CabinetPlace()>& cabinet,
                                           const std::vector<CabinetEntry>& entries,
                                           const std::string& appFolder);

}  // namespace packer
