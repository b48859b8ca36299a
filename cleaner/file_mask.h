// File-name masks as the scanner matches them in memory, against the names of one
// folder listing (one directory read per folder in place of one per mask).
//
// Rules:
//  - "*" matches any run of characters, the empty run included.
//  - "?" matches exactly one character (a double-byte character of the ANSI code
//    page counts as one).
//  - Every other character, the dot, "~", "$" and "#" included, stands for itself.
//  - Letters A to Z match without regard to case; other bytes must be equal.
//  - The whole name must match the whole mask.
//  - The mask "*.*" matches every name, with or without a dot, as the platform's
//    directory search does. No other mask gets that treatment: "~*.*" needs a dot.
//  - An empty mask matches nothing.
//  - Legacy short (8.3) names are not consulted.
#pragma once
#include <string>

namespace cleaner {

// Lower-cases the letters A to Z only; the second byte of a double-byte character
// is left alone.
std::string LowerAscii(const std::string& text);
// The same for wide text: every other letter keeps its case.
std::wstring LowerAscii(const std::wstring& text);

class FileMask {
 public:
  explicit FileMask(const std::string& mask);
  // name must already be lower-cased with LowerAscii.
  bool MatchesLower(const std::string& name) const;
  bool Matches(const std::string& name) const { return MatchesLower(LowerAscii(name)); }

 private:
  enum class Kind { Nothing, Everything, Exact, Pattern };
  Kind kind_;
  std::string mask_;  // lower-cased
};

}  // namespace cleaner
