// printf-style formatting of a program's fixed texts into a std::string. The
// pattern is always one of the fixed texts; whatever comes from outside (a title,
// a path) goes in as an argument, never as the pattern.
#pragma once
#include <cstdio>
#include <string>

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}
