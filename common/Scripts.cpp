/*
 * Reads and writes an INI file through the platform's profile calls and turns its texts into
 * numbers. ReadBool relies on ReadInteger, which passes what ReadString finds to ParseIntegerText,
 * so a missing or malformed number ends as the caller's default. HasKey searches the names
 * ReadKeys lists.
 */
#include "Scripts.h"

#include <windows.h>

#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ParseIntegerText(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= n) return std::nullopt;

  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return std::nullopt;

  uint64_t value = 0;
  if (hex) {
    for (; i < n; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      value = value * 16 + d;
      // Checked after each digit, so value stays below 2^36 and cannot overflow, however long the
      // text.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hex digits fill the 32 bits as they stand: "$FFFFFFFF" gives -1. So does "-$1", negated as
    // unsigned, where wrapping is defined.
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // 2147483648 may pass here, since a minus sign makes it the lowest int32_t; without one the
    // next check refuses it.
    if (value > 2147483648ull) return std::nullopt;
  }
  if (!negative && value > 2147483647ull) return std::nullopt;
  int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signedValue);
}

std::string InvalidIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

std::string TScriptFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultText) const {
  char buffer[kMaxValue + 1];
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(), buffer,
                                     sizeof buffer, FileName.c_str());
  // n leaves out the terminating zero; a longer value arrives cut to kMaxValue characters.
  return std::string(buffer, n);
}

std::vector<std::string> TScriptFile::ReadKeys(const std::string& section) const {
  // The platform cuts the list to the buffer; a cut list ends two bytes short of it.
  std::vector<char> buffer(16 * 1024);
  DWORD n;
  for (;;) {
    n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), FileName.c_str());
    // The buffer grows fourfold, 16384 to 65536 and on, until the list fits or kMaxKeyList is
    // reached; then the list stands as cut.
    if (n + 2 < buffer.size() || buffer.size() >= kMaxKeyList) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::string> keys;
  // Names lie end to end, each closed by a zero. For "a" and "bc", at goes 0, 2, 5 and stops
  // there, as n is 5.
  for (size_t at = 0; at < n && buffer[at];) {
    std::string key(buffer.data() + at);
    at += key.size() + 1;
    keys.push_back(std::move(key));
  }
  return keys;
}

// Finds a key even when its value is empty, which ReadString with an empty default cannot tell
// from a missing one. Case is ignored, as in the platform's own key lookup.
bool TScriptFile::HasKey(const std::string& section, const std::string& key) const {
  for (const std::string& name : ReadKeys(section))
    if (lstrcmpiA(name.c_str(), key.c_str()) == 0) return true;
  return false;
}

void TScriptFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), FileName.c_str()))
    throw EIniFileException("Unable to write to " + FileName);
}

int32_t TScriptFile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t defaultValue) const {
  // The empty default makes a missing key fail to parse, which yields defaultValue.
  std::string text = ReadString(section, key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.replace(0, 2, "$");
  return ParseIntegerText(text).value_or(defaultValue);
}

bool TScriptFile::ReadBool(const std::string& section, const std::string& key,
                           bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TScriptFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, BoolText(value));
}

// "shortcut.12" gives 12, as the prefix ignores case; "Shortcut.012" and a bare "Shortcut." give
// -1.
int32_t ShortcutKeyNumber(const std::string& key) {
  static const char kPrefix[] = "Shortcut.";
  const size_t prefix = sizeof kPrefix - 1;
  if (key.size() <= prefix || _strnicmp(key.c_str(), kPrefix, prefix) != 0) return -1;
  const std::string digits = key.substr(prefix);
  // Only the names a run asks for: decimal, no leading zeros, within 32 bits.
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0'))
    return -1;
  // Only one to ten digits get here, so stoll neither throws nor overflows; 2147483648 is read
  // whole, then refused.
  const long long n = std::stoll(digits);
  return n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}
