#include "fixtures.h"

std::string FixturePath(const std::string& name) { return std::string(SETUP_FIXTURES) + name; }

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

static std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string MakeBitmapFile(int width, int height) {
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t pixels = stride * height;
  std::string b = "BM" + Le32(54 + pixels) + Le32(0) + Le32(54);
  b += Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + Le32(0) + Le32(pixels) +
       Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  for (uint32_t i = 0; i < pixels; ++i) b += static_cast<char>(i * 7);
  return b;
}

std::string MakePackage(const std::string& exe, const std::string& bitmap,
                        const std::string& script, const std::string& cabinet,
                        uint32_t reserved) {
  return exe + bitmap + script + cabinet + Le32(static_cast<uint32_t>(exe.size())) +
         Le32(bitmap.size()) + Le32(script.size()) + Le32(cabinet.size()) + Le32(reserved);
}

void SetBytes(std::string& bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
}
