// printf-style formatting of a program's fixed texts into a std::string. The
// pattern is always one of the fixed texts; whatever comes from outside (a title,
// a path) goes in as an argument, never as the pattern.
#pragma once
#include <cstdio>
#include <string>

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

// Most texts fit the first buffer and are formatted once: the cleaning run
// formats one a row.
template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  char first[512];
  const int n = std::snprintf(first, sizeof first, pattern, args...);
  if (n <= 0) return std::string();
  if (static_cast<size_t>(n) < sizeof first) return std::string(first, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}
