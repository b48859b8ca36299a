#include "MBCSUtil.h"

#include <bitset>

namespace {

std::bitset<256> LeadBytes(UINT codePage) {
  std::bitset<256> set;
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return set;
  // LeadByte holds first and last bytes in pairs, closed by two zeros: code page 932 gives
  // 0x81-0x9F and 0xE0-0xFC. Because b is wider than a byte, a range up to 0xFF would still end.
  for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2)
    for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) set.set(b);
  return set;
}

}  // namespace

bool IsMbcsLeadByte(unsigned char b) {
  // The system code page does not change while the program runs.
  static const std::bitset<256> set = LeadBytes(CP_ACP);
  return set[b];
}

size_t MbcsCharLength(const std::string& s, size_t i) {
  // No code page has lead bytes below 0x80: plain ASCII skips the table.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  return (c >= 0x80 && i + 1 < s.size() && IsMbcsLeadByte(c)) ? 2 : 1;
}

bool IsLeadByteOf(UINT codePage, unsigned char b) { return LeadBytes(codePage)[b]; }

namespace {

std::wstring Widen(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

std::wstring WideFromAnsi(const std::string& text) { return Widen(CP_ACP, text); }

std::string AnsiFromWide(const std::wstring& text, bool bestFit) {
  if (text.empty()) return {};
  const DWORD flags = bestFit ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

bool AnsiSpelling(const std::wstring& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  ansi.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      ansi.data(), n, nullptr, nullptr);
  // The check on the way back catches what a code page without a default
  // character (UTF-8 as the ANSI code page) would not report as lost.
  return WideFromAnsi(ansi) == text;
}

bool AnsiSpells(const std::wstring& text) {
  std::string ansi;
  return AnsiSpelling(text, ansi);
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

bool WideFromUtf8(const std::string& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return true;
}

std::wstring WideFromUtf8(const std::string& text) { return Widen(CP_UTF8, text); }
