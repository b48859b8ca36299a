/*
 * Turns one mask into a quick test for many names. The constructor lower-cases the mask and sorts
 * it once into one of four kinds, so MatchesLower runs the wildcard walk only for a mask that
 * needs it. The comparison is byte for byte, so names must pass through LowerAscii first.
 */
#include "file_mask.h"

#include "MBCSUtil.h"

namespace cleaner {

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  // Whole characters: a trail byte may look like a capital letter.
  for (size_t i = 0; i < out.size(); i += MbcsCharLength(out, i)) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::wstring LowerAscii(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

FileMask::FileMask(const std::string& mask) : mask_(LowerAscii(mask)) {
  if (mask_.empty())
    kind_ = Kind::Nothing;
  else if (mask_ == "*.*")
    kind_ = Kind::Everything;
  else if (mask_.find_first_of("*?") == std::string::npos)
    kind_ = Kind::Exact;
  else
    kind_ = Kind::Pattern;
}

namespace {

// Glob match with one backtrack point per star (linear in practice).
bool Glob(const std::string& mask, const std::string& name) {
  size_t m = 0, n = 0;
  size_t starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      // With "*.tmp" against "a.b.tmp" the star first takes nothing and fails at "a", then the
      // rest is retried from 1, 2 and 3, where it fits. Going back to the latest star alone is
      // enough.
      starMask = ++m;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n += MbcsCharLength(name, n);
    } else if (m < mask.size() && mask[m] == name[n]) {
      ++m;
      ++n;
    } else if (starMask != std::string::npos) {
      m = starMask;
      starName += MbcsCharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Only stars may be left over here: "a?" against "a" stops at 1 of 2 and fails.
  return m == mask.size();
}

}  // namespace

bool FileMask::MatchesLower(const std::string& name) const {
  switch (kind_) {
    case Kind::Nothing:
      return false;
    case Kind::Everything:
      return true;
    case Kind::Exact:
      return name == mask_;
    case Kind::Pattern:
      return Glob(mask_, name);
  }
  return false;
}

}  // namespace cleaner
