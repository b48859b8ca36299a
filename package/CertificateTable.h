// Signed programs. Authenticode signing keeps a program's bytes, rewrites two
// fields of its PE header (the checksum and the security directory, data
// directory 4) and appends a certificate table, after up to 7 zero bytes that
// put the table on an 8-byte boundary. A package appended before signing
// therefore ends where that padding begins, and nothing from the table on is
// ever read as a package.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Reads count bytes at a file position; false unless all of them were read.
using ReadAtFn = std::function<bool(uint64_t at, void* buffer, uint32_t count)>;
// Reads from size bytes held in memory.
ReadAtFn MemoryReader(const uint8_t* file, size_t size);

enum class TSignature {
  Unsigned,     // no PE file, no security directory, or one of size 0
  Signed,       // a certificate table that ends at the file's end
  OutsideFile,  // the table does not lie inside the file
  NotAtEnd,     // bytes follow the table
  InsideImage,  // the table starts inside the program's headers or sections
  NotATable,    // its first entry is no signed-data certificate, or the section
                // table it is checked against cannot be read
};

struct TCertificateTable {
  TSignature State = TSignature::Unsigned;
  // As the security directory names them (a file position, not an address).
  uint64_t Offset = 0;
  uint64_t Size = 0;
  // The file positions of the header fields a signer rewrites: the 4-byte
  // checksum and the 8-byte security directory entry; 0 where there is none.
  uint64_t ChecksumAt = 0;
  uint64_t DirectoryAt = 0;
  bool Damaged() const { return State != TSignature::Unsigned && State != TSignature::Signed; }
};

// Reads the security directory of a PE32 or PE32+ file of fileSize bytes.
TCertificateTable ReadCertificateTable(const ReadAtFn& read, uint64_t fileSize);
TCertificateTable ReadCertificateTable(const uint8_t* file, size_t size);

enum class TTrailerKind { Setup, Removal };

// The size of a trailer of kind (PackageLayout.h).
uint32_t TrailerSize(TTrailerKind kind);

struct TPackageExtent {
  TCertificateTable Table;
  // Where the package, its trailer last, ends: the file's end when unsigned;
  // when signed, the table's start less the signer's zero padding (taken only
  // when the trailer before it says its sections end exactly there). Not to
  // be used when Table.Damaged().
  uint64_t End = 0;
};

// The one reading of a package's extent that the setup program, the removal
// program and the packer share.
TPackageExtent FindPackageExtent(const ReadAtFn& read, uint64_t fileSize, TTrailerKind kind);
TPackageExtent FindPackageExtent(const uint8_t* file, size_t size, TTrailerKind kind);

enum class TTrailerRead { Found, Damaged, Unreadable };

// Finds where the package of kind ends in a file of fileSize bytes and reads
// the trailer that ends there into raw (that kind's trailer size). Damaged: a
// damaged certificate table, or too little file for a trailer. Unreadable: a
// read failed.
TTrailerRead ReadPackageTrailer(const ReadAtFn& read, uint64_t fileSize, TTrailerKind kind,
                                uint8_t* raw, uint64_t& packageEnd);
