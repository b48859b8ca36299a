#include "PackageLayout.h"

#include <windows.h>

uint32_t ReadLE32(const uint8_t* p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more would otherwise reach
  // an int's sign bit. Bytes 78 56 34 12 give 0x12345678.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

namespace {

void Put32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

PackageTrailer DecodePackageTrailer(const uint8_t* b) {
  PackageTrailer t;
  // An offset of 2 GiB or more becomes negative here, and StatedEnd and SectionsFit both refuse
  // it.
  t.PayloadOffset = static_cast<int32_t>(ReadLE32(b));
  t.BitmapSize = ReadLE32(b + 4);
  t.ScriptSize = ReadLE32(b + 8);
  t.CabinetSize = ReadLE32(b + 12);
  t.Reserved = ReadLE32(b + 16);
  return t;
}

void EncodePackageTrailer(const PackageTrailer& t, uint8_t* b) {
  Put32(static_cast<uint32_t>(t.PayloadOffset), b);
  Put32(t.BitmapSize, b + 4);
  Put32(t.ScriptSize, b + 8);
  Put32(t.CabinetSize, b + 12);
  Put32(t.Reserved, b + 16);
}

RemovalTrailer DecodeRemovalTrailer(const uint8_t* b) {
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(ReadLE32(b));
  t.BitmapSize = ReadLE32(b + 4);
  t.ScriptSize = ReadLE32(b + 8);
  t.Reserved = ReadLE32(b + 12);
  return t;
}

void EncodeRemovalTrailer(const RemovalTrailer& t, uint8_t* b) {
  Put32(static_cast<uint32_t>(t.PayloadOffset), b);
  Put32(t.BitmapSize, b + 4);
  Put32(t.ScriptSize, b + 8);
  Put32(t.Reserved, b + 12);
}

uint64_t StatedEnd(const PackageTrailer& t) {
  if (t.PayloadOffset <= 0) return 0;
  // The 64-bit first operand keeps the sum from wrapping. Offset 1000 with sections of 200, 300
  // and 400 gives 1920, trailer included.
  return uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + t.CabinetSize +
         PackageTrailer::kSize;
}

uint64_t StatedEnd(const RemovalTrailer& t) {
  if (t.PayloadOffset <= 0) return 0;
  return uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + RemovalTrailer::kSize;
}

bool SectionsFit(const PackageTrailer& t, uint64_t fileSize) {
  if (t.PayloadOffset <= 0 || !t.BitmapSize || !t.ScriptSize || !t.CabinetSize) return false;
  if (t.BitmapSize > kMaxPictureSection || t.ScriptSize > kMaxScriptSection) return false;
  uint64_t end = uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + t.CabinetSize;
  // Bytes after the trailer are allowed; an exact end is a matter for StatedEnd.
  return end + PackageTrailer::kSize <= fileSize;
}

bool SectionsFit(const RemovalTrailer& t, uint64_t fileSize) {
  if (t.PayloadOffset <= 0 || !t.BitmapSize || !t.ScriptSize) return false;
  if (t.BitmapSize > kMaxPictureSection || t.ScriptSize > kMaxScriptSection) return false;
  uint64_t end = uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize;
  return end + RemovalTrailer::kSize <= fileSize;
}

bool IsWindowsBitmap(const uint8_t* b, size_t size) {
  if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
  const uint64_t offBits = ReadLE32(b + 10);
  const uint32_t headerSize = ReadLE32(b + 14);
  int64_t width, height;
  unsigned planes, bitCount, compression = BI_RGB;
  uint64_t imageSize = 0, paletteEntries = 0, entrySize;
  // The old 12-byte header has 16-bit sizes, no compression field and 3-byte palette entries; its
  // last field ends at byte 26, the minimum checked above.
  if (headerSize == 12) {
    width = ReadLE16(b + 18);
    height = ReadLE16(b + 20);
    planes = ReadLE16(b + 22);
    bitCount = ReadLE16(b + 24);
    entrySize = 3;
  } else {
    if (headerSize < 40 || 14 + uint64_t(headerSize) > size) return false;
    width = static_cast<int32_t>(ReadLE32(b + 18));
    height = static_cast<int32_t>(ReadLE32(b + 22));
    planes = ReadLE16(b + 26);
    bitCount = ReadLE16(b + 28);
    compression = ReadLE32(b + 30);
    imageSize = ReadLE32(b + 34);
    paletteEntries = ReadLE32(b + 46);
    entrySize = 4;
  }
  if (width <= 0 || height == 0 || planes != 1) return false;
  // A negative height means rows stored top down. In 64 bits even the lowest 32-bit value can be
  // negated.
  if (width > kMaxPictureSide || height > kMaxPictureSide || -height > kMaxPictureSide)
    return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  // Zero stands for a full palette: 8 bits mean 256 entries, 1024 bytes at 4 each.
  if (bitCount <= 8 && paletteEntries == 0) paletteEntries = uint64_t(1) << bitCount;
  if (bitCount <= 8 && paletteEntries > (uint64_t(1) << bitCount)) return false;
  // A 40-byte header is followed by three 4-byte colour masks; longer headers contain them.
  uint64_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  if (14 + uint64_t(headerSize) + masks + paletteEntries * entrySize > offBits) return false;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  switch (compression) {
    case BI_RGB:
    case BI_BITFIELDS: {
      if (compression == BI_BITFIELDS && bitCount != 16 && bitCount != 32) return false;
      // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, so 32 bytes.
      uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
      return offBits + stride * rows <= size;
    }
    case BI_RLE8:
    case BI_RLE4:
      // Run-length data has no computable length, so the header must state it.
      if (height < 0 || imageSize == 0) return false;
      if ((compression == BI_RLE8) != (bitCount == 8) || (compression == BI_RLE4) != (bitCount == 4))
        return false;
      return offBits + imageSize <= size;
    default:
      return false;
  }
}

