// The lead-byte test used when a path is walked byte by byte, and text
// conversions through the system's ANSI code page.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "TextFormat.h"

// True when b is a lead byte of the system's ANSI multi-byte code page.
bool IsMbcsLeadByte(unsigned char b);

// Bytes of the character that starts at s[i] in the system's ANSI code page: 2 for
// a lead byte with a byte after it, else 1. A lead byte at the very end counts as a
// character of its own, so a walk never steps past the end of s.
size_t MbcsCharLength(const std::string& s, size_t i);

// The same test against any code page's lead-byte ranges (false for all bytes of
// a single-byte code page or one the system does not know).
bool IsLeadByteOf(UINT codePage, unsigned char b);

// Text conversions through the ANSI code page. AnsiFromWide puts '?' for what
// the code page lacks, never a best-fit look-alike (which may name another
// file); with bestFit, it converts as the system's "A" calls do.
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text, bool bestFit = false);

// True when the ANSI code page spells text exactly: its ANSI form turns back
// into the very same characters.
bool AnsiSpells(const std::wstring& text);
// The same, with that ANSI form in ansi (empty when false).
bool AnsiSpelling(const std::wstring& text, std::string& ansi);

// UTF-8, as the cabinet format stores a name its flag marks and as the logs are
// written. WideFromUtf8 is false (and out empty) for bytes that are no UTF-8.
std::string Utf8FromWide(const std::wstring& text);
bool WideFromUtf8(const std::string& text, std::wstring& out);
std::wstring WideFromUtf8(const std::string& text);  // invalid bytes become U+FFFD
inline std::string Utf8FromAnsi(const std::string& text) {
  return Utf8FromWide(WideFromAnsi(text));
}

// A fixed text formatted with names in any form: wide names go in as they are,
// 8-bit texts as ANSI, numbers as numbers; the result is wide.
namespace format_wide {
inline std::string Arg(const std::wstring& s) { return Utf8FromWide(s); }
inline std::string Arg(const std::string& s) { return Utf8FromWide(WideFromAnsi(s)); }
inline std::string Arg(const char* s) { return Utf8FromWide(WideFromAnsi(s)); }
template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
T Arg(T v) {
  return v;
}
inline const char* Pass(const std::string& s) { return s.c_str(); }
template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
T Pass(T v) {
  return v;
}
}  // namespace format_wide

template <typename... Args>
std::wstring FormatWide(const char* pattern, const Args&... args) {
  // In UTF-8 throughout, which the formatter passes through byte for byte.
  return WideFromUtf8(Format(format_wide::Arg(pattern).c_str(),
                             format_wide::Pass(format_wide::Arg(args))...));
}
