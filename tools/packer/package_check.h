// Reading and checking setup and removal packages as the packer sees them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CertificateTable.h"
#include "lint_finding.h"
#include "package.h"
#include "package_file.h"

namespace packer {

uint32_t Crc32(const uint8_t* data, size_t size);
// The sum a package's trailer carries: the CRC-32 of its first size bytes
// (everything before the trailer), with the header fields a signer rewrites
// (fields.ChecksumAt and fields.DirectoryAt) read as zeros, so that signing
// leaves it matching. Read a chunk at a time; raises when a read fails.
uint32_t PackageCrc32(const ByteSource& file, uint64_t size, const TCertificateTable& fields);
uint32_t PackageCrc32(const uint8_t* data, size_t size, const TCertificateTable& fields);

// One stored file of a cabinet's directory.
struct CabinetEntry {
  std::string Name;    // as it is, in UTF-8 (what messages show)
  std::string Ansi;    // in the ANSI code page, '?' for what it lacks (as scripts name it)
  std::wstring Wide;   // as it is
  bool Spelt = true;   // the ANSI code page spells it
  uint32_t Size = 0;
  uint16_t Attribs = 0;
};

// Reads the file directory of a single cabinet, its header and directory
// only; false with a reason when the bytes are not a whole, readable cabinet.
bool ReadCabinetDirectory(const ByteSource& cab, std::vector<CabinetEntry>& entries,
                          std::string& reason);
inline bool ReadCabinetDirectory(const std::vector<uint8_t>& cab,
                                 std::vector<CabinetEntry>& entries, std::string& reason) {
  return ReadCabinetDirectory(MemorySource(cab), entries, reason);
}

enum class TPackageKind { None, Setup, Removal };

struct CheckReport {
  TPackageKind Kind = TPackageKind::None;
  TCertificateTable Signature;  // a signed package is read up to its table
  PackageTrailer Setup;
  RemovalTrailer Removal;
  bool CrcMatches = false;
  // In UTF-8: they name stored files as they are.
  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;
  std::vector<LintFinding> Script;  // the setup script's findings, with their lines
  bool Sound() const { return Errors.empty() && ErrorCount(Script) == 0; }
};

// Which trailer a file carries: the one whose CRC matches, else the one whose
// sections fit the file (up to its certificate table when it is signed).
struct Detection {
  TPackageKind Kind = TPackageKind::None;
  bool CrcMatches = false;
  uint64_t End = 0;  // the package's end; with no kind, the setup package's
  PackageTrailer Setup;
  RemovalTrailer Removal;
};
Detection DetectPackage(const ByteSource& file, const TCertificateTable& table);
inline TPackageKind DetectKind(const std::vector<uint8_t>& file) {
  return DetectPackage(MemorySource(file), ReadCertificateTable(file.data(), file.size())).Kind;
}

// What is wrong with a damaged certificate table, in the packer's words.
const char* SignatureDamage(TSignature state);

// A signature covers the program as it is; once a package is appended it would
// cover nothing. For a signed program: drops its certificate table and clears
// the security directory entry and the checksum. Returns the table as it was.
TCertificateTable DropSignature(std::vector<uint8_t>& program);

// Every rule a package must meet; Errors empty means it may ship. The file is
// read a chunk at a time, and its cabinet in place.
CheckReport CheckPackage(const ByteSource& file);
inline CheckReport CheckPackage(const std::vector<uint8_t>& file) {
  return CheckPackage(MemorySource(file));
}

// A file in the temporary folder, deleted with the object; the profile
// functions and the decompressor read files, not memory.
class TempFile {
 public:
  TempFile();  // empty
  TempFile(const uint8_t* data, size_t size);
  explicit TempFile(const ByteSource& bytes);  // copied a chunk at a time
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  void Fill(const ByteSource& bytes);
  std::string path_;
};

// Decompresses one stored file of a cabinet into out; false when it is not
// there or cannot be decompressed. The decompressor stops after it.
bool ExtractStoredFile(const CabinetPlace& cabinet, const std::wstring& storedName,
                       const TempFile& out);

}  // namespace packer
