// The layout shared by the setup and removal packages: the bare program, then
// its sections back to back, then a trailer of little-endian 32-bit fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The last 20 bytes of a setup package; little-endian 32-bit fields.
struct PackageTrailer {
  int32_t PayloadOffset = 0;
  uint32_t BitmapSize = 0;
  uint32_t ScriptSize = 0;
  uint32_t CabinetSize = 0;
  uint32_t Reserved = 0;
  static constexpr size_t kSize = 20;
};

// The last 16 bytes of a removal package.
struct RemovalTrailer {
  int32_t PayloadOffset = 0;
  uint32_t BitmapSize = 0;
  uint32_t ScriptSize = 0;
  uint32_t Reserved = 0;
  static constexpr size_t kSize = 16;
};

// Little-endian fields.
uint32_t ReadLE32(const uint8_t* bytes);
uint16_t ReadLE16(const uint8_t* bytes);

PackageTrailer DecodePackageTrailer(const uint8_t* bytes);
void EncodePackageTrailer(const PackageTrailer& trailer, uint8_t* bytes);
RemovalTrailer DecodeRemovalTrailer(const uint8_t* bytes);
void EncodeRemovalTrailer(const RemovalTrailer& trailer, uint8_t* bytes);

// Packages are written by others: a picture or a script larger than these is
// damaged, whatever its trailer says. The cabinet may fill the rest of the
// format's 2 GiB.
inline constexpr uint32_t kMaxPictureSection = 64u << 20;
inline constexpr uint32_t kMaxScriptSection = 64u << 20;
inline constexpr int64_t kMaxPictureSide = 8192;

// Where a package with this trailer says it ends: after its sections and the
// trailer itself; 0 when it names no package (PayloadOffset 0 or below).
uint64_t StatedEnd(const PackageTrailer& trailer);
uint64_t StatedEnd(const RemovalTrailer& trailer);

// True when every section is at least one byte, the picture and script
// sections are within their limits, and the sections and the trailer fit,
// back to back, in a file of fileSize bytes.
bool SectionsFit(const PackageTrailer& trailer, uint64_t fileSize);
bool SectionsFit(const RemovalTrailer& trailer, uint64_t fileSize);

// True when bytes hold a whole Windows bitmap file whose headers and pixel
// data lie inside it, at most kMaxPictureSide pixels wide and high.
bool IsWindowsBitmap(const uint8_t* bytes, size_t size);
inline bool IsWindowsBitmap(const std::vector<uint8_t>& bytes) {
  return IsWindowsBitmap(bytes.data(), bytes.size());
}
