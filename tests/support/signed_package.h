// Programs and packages as a signer leaves them, for the tests that read signed
// packages: a small PE32 or PE32+ program, a certificate table appended after
// zero padding, and one table of crafted security directories that the setup
// program, the removal program and the packer are each held to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CertificateTable.h"

namespace testsupport {

enum class TPeForm { Pe32, Pe32Plus };

namespace pe {

inline void Put(std::string& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

constexpr size_t kPeAt = 0x40, kOptionalAt = kPeAt + 24;
constexpr size_t kChecksumAt = kOptionalAt + 64;
constexpr uint32_t kSectionAt = 0x200, kSectionSize = 0x200;
inline size_t DirectoryCountAt(TPeForm f) { return kOptionalAt + (f == TPeForm::Pe32 ? 92 : 108); }
inline size_t SecurityDirectoryAt(TPeForm f) {
  return kOptionalAt + (f == TPeForm::Pe32 ? 96 : 112) + 4 * 8;
}
// A signer's checksum: any value the bare program did not have.
constexpr uint32_t kSignedChecksum = 0x5160ED;

}  // namespace pe

// A bare program as the linker leaves it: 0x200 bytes of headers, one section
// of 0x200 bytes ending in zeros, a checksum, an empty security directory.
inline std::string MiniProgram(TPeForm form = TPeForm::Pe32, uint32_t directoryCount = 16) {
  using namespace pe;
  std::string b(kSectionAt + kSectionSize, '\0');
  b[0] = 'M', b[1] = 'Z';
  Put(b, 0x3C, kPeAt, 4);
  b.replace(kPeAt, 4, std::string("PE\0\0", 4));
  const bool plus = form == TPeForm::Pe32Plus;
  Put(b, kPeAt + 4, plus ? 0x8664 : 0x14C, 2);       // machine
  Put(b, kPeAt + 6, 1, 2);                           // one section
  Put(b, kPeAt + 20, plus ? 112 + 128 : 96 + 128, 2);  // optional header size
  Put(b, kOptionalAt, plus ? 0x20B : 0x10B, 2);
  Put(b, kOptionalAt + 60, kSectionAt, 4);  // size of headers
  Put(b, kChecksumAt, 0x0004A1B2, 4);
  Put(b, DirectoryCountAt(form), directoryCount, 4);
  const size_t section = kOptionalAt + (plus ? 240 : 224);
  b.replace(section, 5, ".text");
  Put(b, section + 8, kSectionSize, 4);    // virtual size
  Put(b, section + 12, 0x1000, 4);         // address
  Put(b, section + 16, kSectionSize, 4);   // raw size
  Put(b, section + 20, kSectionAt, 4);     // raw position
  b.replace(kSectionAt, 0x100, std::string(0x100, 'C'));
  return b;
}

// A certificate table's bytes: one signed-data entry of size bytes.
inline std::string CertificateTableBytes(uint32_t size) {
  std::string t(size, 'c');
  pe::Put(t, 0, size, 4);
  pe::Put(t, 4, 0x0200, 2);
  pe::Put(t, 6, 2, 2);
  return t;
}

// file as a signer leaves it: padding bytes of pad, then a certificate table
// named by the security directory, and a new checksum.
inline std::string Signed(const std::string& file, TPeForm form, size_t padding = 0,
                          char pad = '\0', uint32_t tableSize = 64) {
  std::string b = file + std::string(padding, pad);
  pe::Put(b, pe::SecurityDirectoryAt(form), b.size(), 4);
  pe::Put(b, pe::SecurityDirectoryAt(form) + 4, tableSize, 4);
  pe::Put(b, pe::kChecksumAt, pe::kSignedChecksum, 4);
  return b + CertificateTableBytes(tableSize);
}

inline void SetSecurityDirectory(std::string& b, TPeForm form, uint64_t offset, uint64_t size) {
  pe::Put(b, pe::SecurityDirectoryAt(form), offset, 4);
  pe::Put(b, pe::SecurityDirectoryAt(form) + 4, size, 4);
}

struct SignedCase {
  std::string What;
  std::string Bytes;
  TSignature State;  // what the security directory reads as
  bool Reads;        // the package is read, whole, as the unsigned one
};

// Crafted security directories around packages made by pack(bare program),
// each of whose trailers is trailerSize bytes.
inline std::vector<SignedCase> SecurityDirectoryCases(
    const std::function<std::string(const std::string& program)>& pack, size_t trailerSize) {
  using pe::Get32;
  const TPeForm f = TPeForm::Pe32;
  const std::string plain = pack(MiniProgram());
  const std::string s = Signed(plain, f, 3);
  const uint64_t n = s.size();
  const size_t directory = pe::SecurityDirectoryAt(f);
  auto edited = [&](std::string b, uint64_t offset, uint64_t size) {
    SetSecurityDirectory(b, f, offset, size);
    return b;
  };
  const size_t table = Get32(s, directory);
  auto tableField = [&](size_t at, uint32_t v, int bytes) {
    std::string b = s;
    pe::Put(b, table + at, v, bytes);
    return b;
  };
  // A program that declares no header size and no section bytes: its headers
  // still end after its section table.
  std::string headersOnly = MiniProgram();
  pe::Put(headersOnly, pe::kOptionalAt + 60, 0, 4);
  pe::Put(headersOnly, pe::kOptionalAt + 224 + 16, 0, 4);
  const std::string bare = Signed(pack(headersOnly), f, 3);
  // Junk where directory 4 would be, not counted as a directory.
  std::string fourDirectories = MiniProgram(f, 4);
  SetSecurityDirectory(fourDirectories, f, 0x10, 0x20);
  return {
      {"unsigned", plain, TSignature::Unsigned, true},
      {"signed without padding", Signed(plain, f, 0), TSignature::Signed, true},
      {"signed after 3 zero bytes", s, TSignature::Signed, true},
      {"signed after 7 zero bytes", Signed(plain, f, 7), TSignature::Signed, true},
      {"signed PE32+ program after 5 zero bytes",
       Signed(pack(MiniProgram(TPeForm::Pe32Plus)), TPeForm::Pe32Plus, 5), TSignature::Signed,
       true},
      {"padding that is not zero", Signed(plain, f, 3, 'x'), TSignature::Signed, false},
      {"table runs past the end", edited(s, table, Get32(s, directory + 4) + 8),
       TSignature::OutsideFile, false},
      {"table starts past the end", edited(s, n + 8, 16), TSignature::OutsideFile, false},
      {"offset near 4 GiB, its 32-bit sum wrapping to the file's end",
       edited(s, 0xFFFFFFF0u, n + 0x10), TSignature::OutsideFile, false},
      {"bytes after the table", s + std::string(8, '\0'), TSignature::NotAtEnd, false},
      {"a package's trailer after the table", s + plain.substr(plain.size() - trailerSize),
       TSignature::NotAtEnd, false},
      {"table overlapping the section", edited(s, pe::kSectionAt + 0x80, n - pe::kSectionAt - 0x80),
       TSignature::InsideImage, false},
      {"table at offset 0, over the headers", edited(s, 0, n), TSignature::InsideImage, false},
      {"table over the section table of a program declaring no sizes",
       edited(bare, pe::kOptionalAt + 224, bare.size() - pe::kOptionalAt - 224),
       TSignature::InsideImage, false},
      {"size 0 on an unsigned package", edited(plain, plain.size(), 0), TSignature::Unsigned,
       true},
      {"size 0 on a signed package", edited(s, table, 0), TSignature::Unsigned, false},
      {"first entry is no signed data", tableField(6, 1, 2), TSignature::NotATable, false},
      {"first entry longer than the table", tableField(0, 64 + 8, 4), TSignature::NotATable,
       false},
      {"four directories: no security directory", pack(fourDirectories), TSignature::Unsigned,
       true},
  };
}

}  // namespace testsupport
