// TScriptFile: named values in an INI-style file, read and written straight
// through the platform's profile-file functions. Holds nothing but the path.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Errors.h"

// The integer text rule shared by script values and shortcut lines: optional
// leading spaces, one sign, decimal digits or "$"/"x"/"X"/"0x"/"0X" and hex digits,
// nothing after. Hex values are 32-bit patterns. Empty when the text does not convert.
std::optional<int32_t> ParseIntegerText(const std::string& text);

// "'<text>' is not a valid integer value"
std::string InvalidIntegerMessage(const std::string& text);

// The n of a script's "Shortcut.n" key (the prefix in any case; n decimal, no
// leading zeros, within 32 bits); -1 for any other key.
int32_t ShortcutKeyNumber(const std::string& key);

class TScriptFile {
 public:
  explicit TScriptFile(std::string fileName) : FileName(std::move(fileName)) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultText = "") const;
  // The key names of a section, in file order (at most kMaxKeyList bytes of them).
  std::vector<std::string> ReadKeys(const std::string& section) const;
  // True when the section holds the key (compared without regard to case), empty or not.
  bool HasKey(const std::string& section, const std::string& key) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  void WriteBool(const std::string& section, const std::string& key, bool value);

  const std::string FileName;

  // Longest value a read gives back (the read buffer holds 1024 bytes with its zero).
  static constexpr size_t kMaxValue = 1023;
  // Scripts come from packages of at most 64 MiB.
  static constexpr size_t kMaxKeyList = 64u << 20;
};

// What WriteBool writes: false -> "0", true -> "1".
inline const char* BoolText(bool b) { return b ? "1" : "0"; }
