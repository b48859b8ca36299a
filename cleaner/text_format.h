// printf-style formatting of the fixed texts into a std::string.
#pragma once
#include <cstdio>
#include <string>

namespace cleaner {

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace cleaner
