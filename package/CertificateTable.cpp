/*
 * Finds where a package's own bytes end in an executable that may have been signed after it was
 * built. ReadCertificateTable follows the headers to the security directory and sorts what it
 * names into a TSignature state. FindPackageExtent steps back from a well-placed table over the
 * signer's padding to the package's trailer, and ReadPackageTrailer fetches that trailer. All
 * access goes through a ReadAtFn, so files and memory get the same checks. Signed speaks only of
 * the table's place and form; the signature's cryptography is not checked here.
 */
#include "CertificateTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PackageLayout.h"

namespace {

// Positions in the published PE format.
constexpr uint32_t kNewHeaderPointer = 0x3C;  // in the MS-DOS header
constexpr uint32_t kFileHeaderSize = 20;      // after the 4-byte "PE\0\0"
constexpr uint32_t kChecksumField = 64;       // in the optional header, both forms
constexpr uint32_t kSizeOfHeadersField = 60;
constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
// Counted from 0, so the header must declare at least five directories for this one to exist.
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kSectionHeaderSize = 40;
// The first entry of a certificate table (WIN_CERTIFICATE): length, revision, type.
constexpr uint32_t kCertificateHeaderSize = 8;
constexpr uint16_t kSignedDataCertificate = 2;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
// A signer pads the file to the table's 8-byte boundary with fewer than 8 zeros.
constexpr uint32_t kMaxAlignment = 7;

// The image's headers (as declared, and at least up to the end of the section
// table, which holds every field a signer rewrites) and sections end here; a
// certificate table starts later.
bool ImageEnd(const ReadAtFn& read, uint64_t fileSize, uint64_t optionalAt, uint16_t optionalSize,
              uint16_t sections, uint64_t& end) {
  // The caller has made sure that the optional header reaches past this field.
  uint8_t field[4];
  if (!read(optionalAt + kSizeOfHeadersField, field, 4)) return false;
  const uint64_t tableAt = optionalAt + optionalSize;
  // At most 65535 * 40 = 2,621,400 bytes, so the buffer stays small and the 32-bit read count
  // below loses nothing.
  const uint64_t tableSize = uint64_t(sections) * kSectionHeaderSize;
  if (tableAt + tableSize > fileSize) return false;
  // The declared header size can be smaller than where the section table really ends, so the
  // larger one counts.
  end = std::max<uint64_t>(ReadLE32(field), tableAt + tableSize);
  std::vector<uint8_t> headers(static_cast<size_t>(tableSize));
  if (tableSize && !read(tableAt, headers.data(), static_cast<uint32_t>(tableSize))) return false;
  for (uint16_t i = 0; i < sections; ++i) {
    const uint8_t* h = headers.data() + size_t(i) * kSectionHeaderSize;
    const uint32_t rawSize = ReadLE32(h + 16), rawAt = ReadLE32(h + 20);
    // A section without raw data takes no room in the file, and its position means nothing. The
    // sum is made in 64 bits because both parts may be near 4 GiB.
    if (rawSize) end = std::max(end, uint64_t(rawAt) + rawSize);
  }
  return true;
}

// The decoded type picks the StatedEnd that applies. trailer must hold TrailerSize(kind) bytes.
uint64_t StatedEnd(const uint8_t* trailer, TTrailerKind kind) {
  return kind == TTrailerKind::Setup ? StatedEnd(DecodePackageTrailer(trailer))
                                     : StatedEnd(DecodeRemovalTrailer(trailer));
}

}  // namespace

uint32_t TrailerSize(TTrailerKind kind) {
  return static_cast<uint32_t>(kind == TTrailerKind::Setup ? PackageTrailer::kSize
                                                           : RemovalTrailer::kSize);
}

// The reader keeps the pointer, not the bytes, so the memory must outlive it.
ReadAtFn MemoryReader(const uint8_t* file, size_t size) {
  return [file, size](uint64_t at, void* buffer, uint32_t count) {
    // The first test keeps size - at from going below zero; comparing at + count instead could
    // wrap.
    if (at > size || count > size - at) return false;
    std::memcpy(buffer, file + at, count);
    return true;
  };
}

// The fields are filled in as the walk gets further: ChecksumAt and DirectoryAt stay set when a
// later step stops it. A return before State is assigned leaves its default, which
// FindPackageExtent treats as an unsigned file.
TCertificateTable ReadCertificateTable(const ReadAtFn& read, uint64_t fileSize) {
  TCertificateTable table;
  uint8_t dos[kNewHeaderPointer + 4];
  if (fileSize < sizeof dos || !read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return table;
  const uint64_t peAt = ReadLE32(dos + kNewHeaderPointer);
  uint8_t pe[4 + kFileHeaderSize + 2];
  if (peAt + sizeof pe > fileSize || !read(peAt, pe, sizeof pe) ||
      std::memcmp(pe, "PE\0\0", 4) != 0)
    return table;
  // Section count and optional header size, at 2 and 16 in the file header that follows the 4-byte
  // mark.
  const uint16_t sections = ReadLE16(pe + 4 + 2);
  const uint16_t optionalSize = ReadLE16(pe + 4 + 16);
  const uint16_t magic = ReadLE16(pe + 4 + kFileHeaderSize);
  // PE32 and PE32+ differ in where the directory count and the directories sit.
  uint32_t countField, directories;
  if (magic == kPe32Magic) {
    countField = 92, directories = 96;
  } else if (magic == kPe32PlusMagic) {
    countField = 108, directories = 112;
  } else {
    return table;
  }
  const uint64_t optionalAt = peAt + 4 + kFileHeaderSize;
  // Guarantees the checksum and, just before it, the size-of-headers field that ImageEnd reads.
  if (optionalSize < kChecksumField + 4 || optionalAt + optionalSize > fileSize) return table;
  table.ChecksumAt = optionalAt + kChecksumField;
  // Each directory takes 8 bytes: the entry is at 96 + 32 = 128 in PE32 and at 112 + 32 = 144 in
  // PE32+.
  const uint32_t entry = directories + kSecurityDirectory * 8;
  uint8_t count[4];
  // Room for the entry is not enough; the header must also count it among its directories.
  if (optionalSize < entry + 8 || !read(optionalAt + countField, count, 4) ||
      ReadLE32(count) <= kSecurityDirectory)
    return table;
  table.DirectoryAt = optionalAt + entry;
  uint8_t directory[8];
  if (!read(table.DirectoryAt, directory, 8)) return table;
  // Unlike the other directories, this one holds a position in the file, not an address in the
  // loaded image.
  table.Offset = ReadLE32(directory);
  table.Size = ReadLE32(directory + 4);
  if (table.Size == 0) return table;  // names nothing: no signature

  // 64-bit sums: an offset near 4 GiB must not wrap onto the file's end.
  if (table.Offset > fileSize || table.Size > fileSize - table.Offset) {
    table.State = TSignature::OutsideFile;
    return table;
  }
  // The table has to be the last thing in the file; bytes after it would belong to neither the
  // package nor the signature.
  if (table.Offset + table.Size != fileSize) {
    table.State = TSignature::NotAtEnd;
    return table;
  }
  uint64_t imageEnd = 0;
  if (!ImageEnd(read, fileSize, optionalAt, optionalSize, sections, imageEnd)) {
    table.State = TSignature::NotATable;
    return table;
  }
  if (table.Offset < imageEnd) {
    table.State = TSignature::InsideImage;
    return table;
  }
  uint8_t first[kCertificateHeaderSize];
  // The size test comes first, so the read stays inside the table. The entry's own length includes
  // its 8-byte header, hence the lower limit.
  if (table.Size < kCertificateHeaderSize || !read(table.Offset, first, sizeof first) ||
      ReadLE32(first) < kCertificateHeaderSize || ReadLE32(first) > table.Size ||
      ReadLE16(first + 6) != kSignedDataCertificate) {
    table.State = TSignature::NotATable;
    return table;
  }
  table.State = TSignature::Signed;
  return table;
}

TCertificateTable ReadCertificateTable(const uint8_t* file, size_t size) {
  return ReadCertificateTable(MemoryReader(file, size), size);
}

// End is the file's size without a well-formed table, the table's start when no trailer fits
// before it, and otherwise the end of the trailer found.
TPackageExtent FindPackageExtent(const ReadAtFn& read, uint64_t fileSize, TTrailerKind kind) {
  TPackageExtent extent;
  extent.Table = ReadCertificateTable(read, fileSize);
  extent.End = fileSize;
  if (extent.Table.State != TSignature::Signed) return extent;
  const uint64_t tableAt = extent.Table.Offset;
  extent.End = tableAt;
  const uint32_t trailerSize = TrailerSize(kind);
  // Sized for the setup trailer and used for both kinds, so the removal trailer must not grow
  // larger than that one.
  uint8_t tail[PackageTrailer::kSize + kMaxAlignment];
  const uint32_t span =
      static_cast<uint32_t>(std::min<uint64_t>(tableAt, trailerSize + kMaxAlignment));
  if (span < trailerSize || !read(tableAt - span, tail, span)) return extent;
  // k zero bytes before the table: the trailer must account for every byte up to them.
  for (uint32_t k = 0; k <= kMaxAlignment && k + trailerSize <= span; ++k) {
    // Padding is zeros only, so the first other byte ends the search.
    if (k > 0 && tail[span - k] != 0) break;
    // A trailer may itself end in zeros, so counting zeros is not enough; the end it states
    // decides. A package ending at 1001 and padded to a table at 1008 matches at k = 7.
    if (StatedEnd(tail + span - k - trailerSize, kind) == tableAt - k) {
      extent.End = tableAt - k;
      break;
    }
  }
  return extent;
}

TPackageExtent FindPackageExtent(const uint8_t* file, size_t size, TTrailerKind kind) {
  return FindPackageExtent(MemoryReader(file, size), size, kind);
}

// raw must have room for TrailerSize(kind) bytes, and packageEnd is set only with Found. Found
// says that the bytes were read; judging what they hold is left to the caller.
TTrailerRead ReadPackageTrailer(const ReadAtFn& read, uint64_t fileSize, TTrailerKind kind,
                                uint8_t* raw, uint64_t& packageEnd) {
  const uint32_t trailerSize = TrailerSize(kind);
  const TPackageExtent extent = FindPackageExtent(read, fileSize, kind);
  // End is tested here so that the subtraction below cannot wrap for a file shorter than a
  // trailer.
  if (extent.Table.Damaged() || extent.End < trailerSize) return TTrailerRead::Damaged;
  if (!read(extent.End - trailerSize, raw, trailerSize)) return TTrailerRead::Unreadable;
  packageEnd = extent.End;
  return TTrailerRead::Found;
}
