// Small packages the packer tests share.
#pragma once
#include <cstdint>
#include <string>

#include "PackageLayout.h"
#include "package_check.h"

namespace packertest {

// A 2 x 2 24-bit Windows bitmap file.
inline std::string Bitmap() {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
  };
  return "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) +
         le(1, 2) + le(24, 2) + le(0, 4) + le(16, 4) + std::string(16, '\0') +
         std::string(16, '\x40');
}

// A removal program carrying script, laid out as "packer removal" writes it.
inline std::string PackedRemover(const std::string& script) {
  std::string bytes = std::string(100, 'R') + Bitmap() + script;
  RemovalTrailer t;
  t.PayloadOffset = 100;
  t.BitmapSize = static_cast<uint32_t>(Bitmap().size());
  t.ScriptSize = static_cast<uint32_t>(script.size());
  t.Reserved = packer::Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  uint8_t raw[RemovalTrailer::kSize];
  EncodeRemovalTrailer(t, raw);
  return bytes + std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

}  // namespace packertest
