// printf-style formatting of a program's fixed texts into a std::string. The
// pattern is always one of the fixed texts; whatever comes from outside (a title,
// a path) goes in as an argument, never as the pattern.
#pragma once
#include <cstddef>
#include <string>
#include <type_traits>

// The text with its ASCII letters in upper case (names compared as the file
// system compares the ASCII range; other bytes stay as they are).
inline std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
inline std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

// One argument of a fixed text: a number (its bits, a signed one sign-extended)
// or a zero-terminated text.
struct TFormatArg {
  unsigned long long Bits = 0;
  const char* Text = nullptr;
  bool IsText = false;
};

template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
TFormatArg FormatArg(T value) {
  if constexpr (std::is_enum_v<T>) {
    return FormatArg(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_signed_v<T>) {
    return {static_cast<unsigned long long>(static_cast<long long>(value))};
  } else {
    return {static_cast<unsigned long long>(value)};
  }
}
inline TFormatArg FormatArg(const char* text) { return {0, text, true}; }

// The C library's snprintf for the directives the fixed texts use: %d %i %u %x
// %X %c %s and %%, with the flags - and 0, a width, a precision and the length
// modifiers hh h l ll j z t, each meaning what it means to the C library here.
// Any other directive is copied as it stands. Writes at most size bytes,
// terminated when size is not 0, and returns the length of the whole text.
// (The C library's own brings its floating-point formatting along, some 28 KB
// of each program.)
size_t FormatArgs(char* out, size_t size, const char* pattern, const TFormatArg* args,
                  size_t count);

// snprintf(out, size, pattern, args...) for a fixed pattern.
template <typename... Args>
size_t FormatTo(char* out, size_t size, const char* pattern, Args... args) {
  const TFormatArg list[] = {FormatArg(args)..., TFormatArg{}};
  return FormatArgs(out, size, pattern, list, sizeof...(Args));
}

// Most texts fit the first buffer and are formatted once: the cleaning run
// formats one a row.
template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  const TFormatArg list[] = {FormatArg(args)..., TFormatArg{}};
  char first[512];
  const size_t n = FormatArgs(first, sizeof first, pattern, list, sizeof...(Args));
  if (n < sizeof first) return std::string(first, n);
  std::string out(n + 1, '\0');
  FormatArgs(out.data(), out.size(), pattern, list, sizeof...(Args));
  out.resize(n);
  return out;
}
