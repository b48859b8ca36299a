// What "packer check" and "packer info" make of crafted trailers, cabinet
// headers and security directories: offsets and sizes near 4 GiB must be
// refused, never followed outside the file. Runs on the 64-bit build and, as PE32, on the 32-bit one, where a
// 32-bit size_t would wrap.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "cabinet_writer.h"
#include "package_check.h"
#include "packer_fixtures.h"
#include "script_lint.h"
#include "support/signed_package.h"
#include "support/temp_dir.h"

using namespace packer;
using namespace testsupport;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// body bytes, then a trailer of the given 32-bit fields.
std::vector<uint8_t> WithTrailer(size_t body, std::vector<uint32_t> fields) {
  std::vector<uint8_t> file(body + 4 * fields.size(), 'x');
  for (size_t i = 0; i < fields.size(); ++i) Put32(file, body + 4 * i, fields[i]);
  return file;
}

// A one-file cabinet made by the packer's own writer.
std::vector<uint8_t> SmallCabinet() {
  TempDir dir;
  MakeFolder(dir / "files");
  MakeFolder(dir / "files\\App");
  WriteFile(dir / "files\\App\\app.exe", std::string(300, 'a'));
  BuildCabinet(dir / "files", dir / "data.cab");
  return Bytes(ReadFile(dir / "data.cab"));
}

}  // namespace

TEST(PackageCheck, CraftedTrailersAreRefusedWithoutReadingOutside) {
  const uint32_t kCrcOfNothing = 0;
  struct Row {
    const char* What;
    std::vector<uint8_t> File;
    const char* Error;  // the one error CheckPackage names
  };
  // 200 body bytes: a section end of 200 would fit a 220-byte setup package.
  const Row rows[] = {
      {"offset at the top of the signed range", WithTrailer(200, {0x7FFFFFFF, 1, 1, 1, 0}),
       "the package's sections run past the end of the file"},
      {"offset that reads as negative", WithTrailer(200, {0xFFFFFFF0, 60, 60, 60, 0}),
       "no package is appended (PayloadOffset -16)"},
      {"a section of 4 GiB less one", WithTrailer(200, {100, 0xFFFFFFFF, 1, 1, 0}),
       "the package's sections run past the end of the file"},
      {"sizes whose 32-bit sum wraps to exactly the file's end",
       WithTrailer(200, {100, 0xFFFFFFF0, 0x10 + 60, 40, 0}),
       "the package's sections run past the end of the file"},
      {"every size near 4 GiB, the sum wrapping to the end",
       WithTrailer(200, {100, 0xFFFFFFFF, 0xFFFFFFFF, 102, 0}),
       "the package's sections run past the end of the file"},
      {"removal sizes whose sum wraps to the trailer",
       WithTrailer(204, {100, 0xFFFFFF00, 0x100 + 104, kCrcOfNothing}),
       "the package's sections run past the end of the file"},
      {"a zero-sized section", WithTrailer(200, {100, 0, 50, 50, 0}),
       "a section of the package is empty"},
      {"a file shorter than a trailer", Bytes("short"), "the file is too short to carry a package"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(DetectKind(row.File), TPackageKind::None);
    CheckReport r = CheckPackage(row.File);
    EXPECT_EQ(r.Kind, TPackageKind::None);
    EXPECT_EQ(r.Errors, std::vector<std::string>{row.Error});
    EXPECT_FALSE(r.Sound());
  }
}

TEST(PackageCheck, CabinetDirectoryOffsetsNearFourGiBAreRefused) {
  const std::vector<uint8_t> good = SmallCabinet();
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(good, entries, reason)) << reason;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "App\\app.exe");
  EXPECT_EQ(entries[0].Size, 300u);

  // coffFiles (header offset 16): a 32-bit position plus the 16-byte entry wraps.
  for (uint32_t coffFiles :
       {0xFFFFFFF8u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(good.size())}) {
    SCOPED_TRACE(coffFiles);
    std::vector<uint8_t> cab = good;
    Put32(cab, 16, coffFiles);
    EXPECT_FALSE(ReadCabinetDirectory(cab, entries, reason));
    EXPECT_EQ(reason, "the cabinet's file directory runs past its end");
  }
  // The cabinet's own size field must match the bytes at hand.
  std::vector<uint8_t> cab = good;
  Put32(cab, 8, 0xFFFFFFFF);
  EXPECT_FALSE(ReadCabinetDirectory(cab, entries, reason));
}

TEST(PackageCheck, ACraftedCabinetInsideASoundPackageIsNamed) {
  // A package whose trailer, CRC and picture are right but whose cabinet
  // points its directory near 4 GiB.
  std::vector<uint8_t> cab = SmallCabinet();
  Put32(cab, 16, 0xFFFFFFF8);
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
  };
  const std::string bitmap = "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) +
                             le(2, 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(16, 4) +
                             std::string(16, '\0') + std::string(16, '\x40');
  const std::string script = "[Setup]\r\nRoot=<pf>\r\nAppFolder=App\r\nStoredObjects=1\r\n";
  std::vector<uint8_t> file =
      Bytes(std::string(500, 'E') + bitmap + script + std::string(cab.begin(), cab.end()));
  PackageTrailer t;
  t.PayloadOffset = 500;
  t.BitmapSize = static_cast<uint32_t>(bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(script.size());
  t.CabinetSize = static_cast<uint32_t>(cab.size());
  t.Reserved = Crc32(file.data(), file.size());
  uint8_t raw[PackageTrailer::kSize];
  EncodePackageTrailer(t, raw);
  file.insert(file.end(), raw, raw + sizeof raw);

  CheckReport r = CheckPackage(file);
  EXPECT_EQ(r.Kind, TPackageKind::Setup);
  EXPECT_TRUE(r.CrcMatches);
  EXPECT_EQ(r.Errors, std::vector<std::string>{
                          "the cabinet cannot be read: the cabinet's file directory runs past "
                          "its end"});
}

namespace {

const std::string kRemovalScript = "[Setup]\r\nTitle=Demo\r\n";

// A removal package around program, summed as "packer removal" sums it.
std::string RemovalPackageOf(const std::string& program, bool summedWhole = false) {
  const std::string bitmap = packertest::Bitmap();
  const std::string body = program + bitmap + kRemovalScript;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(program.size());
  t.BitmapSize = static_cast<uint32_t>(bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(kRemovalScript.size());
  t.Reserved = summedWhole ? Crc32(bytes, body.size())
                           : PackageCrc32(bytes, body.size(),
                                          ReadCertificateTable(bytes, body.size()));
  uint8_t raw[RemovalTrailer::kSize];
  EncodeRemovalTrailer(t, raw);
  return body + std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace

// One table of crafted security directories, read by the shared reading, by
// "packer check" and by the lint's reading of a removal program's script.
TEST(SignedPackages, SecurityDirectoriesAreReadOrRefused) {
  const size_t plainSize = RemovalPackageOf(MiniProgram()).size();
  for (const SignedCase& c :
       SecurityDirectoryCases([](const std::string& p) { return RemovalPackageOf(p); },
                              RemovalTrailer::kSize)) {
    SCOPED_TRACE(c.What);
    const std::vector<uint8_t> file = Bytes(c.Bytes);
    const TPackageExtent extent =
        FindPackageExtent(file.data(), file.size(), TTrailerKind::Removal);
    EXPECT_EQ(extent.Table.State, c.State);
    if (c.Reads) {
      EXPECT_EQ(extent.End, plainSize);
    }

    // The trailer read where the package ends, as setup and remover read it.
    uint8_t raw[RemovalTrailer::kSize];
    uint64_t end = 0;
    const TTrailerRead read =
        ReadPackageTrailer(MemoryReader(file.data(), file.size()), file.size(),
                           TTrailerKind::Removal, raw, end);
    EXPECT_EQ(read, extent.Table.Damaged() ? TTrailerRead::Damaged : TTrailerRead::Found);
    if (read == TTrailerRead::Found) {
      EXPECT_EQ(end, extent.End);
      EXPECT_EQ(0, std::memcmp(raw, file.data() + end - sizeof raw, sizeof raw));
    }

    const CheckReport r = CheckPackage(file);
    EXPECT_EQ(r.Sound(), c.Reads) << Joined(r.Errors);
    EXPECT_EQ(r.Signature.State, c.State);
    if (c.Reads) {
      EXPECT_EQ(r.Kind, TPackageKind::Removal);
      EXPECT_TRUE(r.CrcMatches) << "signing must leave the package's sum matching";
    }
    if (extent.Table.Damaged()) {
      EXPECT_EQ(r.Kind, TPackageKind::None);
      EXPECT_EQ(r.Errors, std::vector<std::string>{SignatureDamage(c.State)});
    }

    std::vector<uint8_t> script;
    EXPECT_EQ(RemovalScriptOf(file, script), c.Reads);
    if (c.Reads) {
      EXPECT_EQ(std::string(script.begin(), script.end()), kRemovalScript);
    }
  }
}

TEST(SignedPackages, ATrailerThatCannotBeReadIsNotFound) {
  const std::vector<uint8_t> file = Bytes(Signed(RemovalPackageOf(MiniProgram()), TPeForm::Pe32, 3));
  const TPackageExtent extent = FindPackageExtent(file.data(), file.size(), TTrailerKind::Removal);
  ASSERT_EQ(extent.Table.State, TSignature::Signed);
  const uint64_t trailerAt = extent.End - RemovalTrailer::kSize;
  uint8_t raw[RemovalTrailer::kSize];
  uint64_t end = 0;
  // Every read but the trailer's succeeds.
  const ReadAtFn failingAtTrailer = [&](uint64_t at, void* into, uint32_t count) {
    return at != trailerAt && MemoryReader(file.data(), file.size())(at, into, count);
  };
  EXPECT_EQ(ReadPackageTrailer(failingAtTrailer, file.size(), TTrailerKind::Removal, raw, end),
            TTrailerRead::Unreadable);
  // Too few bytes for a trailer: damaged, and nothing read before the file's start.
  const std::vector<uint8_t> tiny(RemovalTrailer::kSize - 1, 0);
  EXPECT_EQ(ReadPackageTrailer(MemoryReader(tiny.data(), tiny.size()), tiny.size(),
                               TTrailerKind::Removal, raw, end),
            TTrailerRead::Damaged);
}

TEST(SignedPackages, TheSumLeavesOutOnlyTheFieldsASignerRewrites) {
  const std::vector<uint8_t> plain = Bytes(RemovalPackageOf(MiniProgram()));
  const size_t summed = plain.size() - RemovalTrailer::kSize;
  const TCertificateTable fields = ReadCertificateTable(plain.data(), plain.size());
  ASSERT_EQ(fields.ChecksumAt, testsupport::pe::kChecksumAt);
  ASSERT_EQ(fields.DirectoryAt, testsupport::pe::SecurityDirectoryAt(TPeForm::Pe32));
  const uint32_t sum = PackageCrc32(plain.data(), summed, fields);
  // The same sum as a plain CRC-32 over the bytes with those fields zeroed.
  std::vector<uint8_t> zeroed(plain.begin(), plain.begin() + summed);
  std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(fields.ChecksumAt), 4, 0);
  std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(fields.DirectoryAt), 8, 0);
  EXPECT_EQ(sum, Crc32(zeroed.data(), zeroed.size()));
  // A byte on either side of each field counts.
  for (uint64_t at : {fields.ChecksumAt - 1, fields.ChecksumAt + 4, fields.DirectoryAt - 1,
                      fields.DirectoryAt + 8}) {
    std::vector<uint8_t> changed = plain;
    changed[static_cast<size_t>(at)] ^= 1;
    EXPECT_NE(PackageCrc32(changed.data(), summed, fields), sum) << at;
  }
  // Without a PE header nothing is left out.
  const std::vector<uint8_t> text = Bytes("not a program at all, only text");
  EXPECT_EQ(PackageCrc32(text.data(), text.size(), ReadCertificateTable(text.data(), text.size())),
            Crc32(text.data(), text.size()));

  // A package an earlier packer summed whole still checks while unsigned; once
  // signed, only the signer-proof sum holds.
  const std::string old = RemovalPackageOf(MiniProgram(), true);
  EXPECT_TRUE(CheckPackage(Bytes(old)).CrcMatches);
  EXPECT_FALSE(CheckPackage(Bytes(Signed(old, TPeForm::Pe32, 4))).CrcMatches);
  EXPECT_TRUE(CheckPackage(Bytes(Signed(RemovalPackageOf(MiniProgram()), TPeForm::Pe32, 4)))
                  .CrcMatches);
}

TEST(SignedPackages, DropSignatureGivesBackTheUnsignedProgram) {
  for (TPeForm form : {TPeForm::Pe32, TPeForm::Pe32Plus}) {
    SCOPED_TRACE(form == TPeForm::Pe32 ? "PE32" : "PE32+");
    const std::string program = MiniProgram(form);
    std::string unsignedForm = program;
    testsupport::pe::Put(unsignedForm, testsupport::pe::kChecksumAt, 0, 4);
    std::vector<uint8_t> bytes = Bytes(Signed(program, form));
    EXPECT_EQ(DropSignature(bytes).State, TSignature::Signed);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), unsignedForm);
    // Unsigned: left as it is.
    bytes = Bytes(program);
    EXPECT_EQ(DropSignature(bytes).State, TSignature::Unsigned);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), program);
  }
  // Damaged: reported, left as it is.
  const std::string damaged = Signed(MiniProgram(), TPeForm::Pe32) + "tail";
  std::vector<uint8_t> bytes = Bytes(damaged);
  EXPECT_EQ(DropSignature(bytes).State, TSignature::NotAtEnd);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
}

// Packages may be close to 2 GiB: what is summed or read is read by chunks.
TEST(LargePackages, TheChunkedSumMatchesTheWholeOneWhereAFieldCrossesAChunk) {
  std::vector<uint8_t> bytes(2 * kChunk + 4321);
  uint32_t x = 2486;
  for (uint8_t& b : bytes) x ^= x << 13, x ^= x >> 17, x ^= x << 5, b = static_cast<uint8_t>(x);
  TCertificateTable fields;
  fields.ChecksumAt = kChunk - 2;      // two bytes in each chunk
  fields.DirectoryAt = 2 * kChunk - 5;  // five and three
  std::vector<uint8_t> zeroed = bytes;
  std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(fields.ChecksumAt), 4, 0);
  std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(fields.DirectoryAt), 8, 0);
  EXPECT_EQ(PackageCrc32(MemorySource(bytes), bytes.size(), fields),
            Crc32(zeroed.data(), zeroed.size()));
  EXPECT_EQ(PackageCrc32(MemorySource(bytes), bytes.size(), TCertificateTable{}),
            Crc32(bytes.data(), bytes.size()));
  // Summed up to a length that ends inside a field: only what lies before it counts.
  EXPECT_EQ(PackageCrc32(MemorySource(bytes), kChunk, fields), Crc32(zeroed.data(), kChunk));
}

TEST(LargePackages, ACabinetsDirectoryIsReadWithoutItsData) {
  TempDir dir;
  MakeFolder(dir / "files");
  std::string noise(3 << 20, '\0');
  uint32_t x = 7;
  for (char& c : noise) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
  WriteFile(dir / "files\\big.bin", noise);
  WriteFile(dir / "files\\small.txt", "small");
  BuildCabinet(dir / "files", dir / "data.cab");
  const std::vector<uint8_t> cab = Bytes(ReadFile(dir / "data.cab"));
  ASSERT_GT(cab.size(), 3u << 20);
  uint64_t read = 0;
  ByteSource counted = MemorySource(cab);
  const ReadAtFn inner = counted.Read;
  counted.Read = [&](uint64_t at, void* into, uint32_t count) {
    read += count;
    return inner(at, into, count);
  };
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(counted, entries, reason)) << reason;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "big.bin");
  EXPECT_EQ(entries[0].Size, 3u << 20);
  EXPECT_LT(read, 4096u);
}

TEST(LargePackages, WhatOneCabinetCannotHoldIsNamedWithItsLimit) {
  struct Row {
    size_t files;
    uint64_t largest;
    const char* error;  // empty: accepted
  };
  const Row rows[] = {
      {3, kMaxStoredFileSize, ""},
      {3, kMaxStoredFileSize + 1, "\"C:\\p\\f2\" is 2147450881 bytes; a cabinet holds files of at "
                                  "most 2147450880 bytes"},
      {3, uint64_t(5) << 30, "\"C:\\p\\f2\" is 5368709120 bytes"},
      {65535, 10, ""},
      {65536, 10, "\"C:\\p\" holds 65536 files; a cabinet holds at most 65535"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    std::vector<SourceFile> files(row.files, SourceFile{"f", 1});
    files[2] = SourceFile{"f2", row.largest};
    std::string error;
    try {
      CheckCabinetLimits("C:\\p", files);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    if (*row.error == 0)
      EXPECT_EQ(error, "");
    else
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
}

TEST(LargePackages, CompressionStopsOnceThePackageWouldPassItsLimit) {
  TempDir dir;
  MakeFolder(dir / "files");
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    std::string noise(256 << 10, '\0');
    uint32_t x = static_cast<uint32_t>(name[0]);
    for (char& c : noise) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
    WriteFile(dir / (std::string("files\\") + name), noise);
  }
  // 600 KiB of room after 100 KiB of program: the third file does not fit.
  std::string error;
  try {
    BuildCabinet(dir / "files", CabinetPlace{dir / "out.tmp", 100 << 10, 0}, 700 << 10);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("while \"" + dir / "files\\c.bin\" was compressed"), std::string::npos)
      << error;
  EXPECT_NE(error.find("a package holds less than 716800 bytes"), std::string::npos) << error;
  // With room enough the same files make a whole cabinet after the program's bytes.
  WriteFile(dir / "pkg.tmp", std::string(100 << 10, 'P'));
  BuildCabinet(dir / "files", CabinetPlace{dir / "pkg.tmp", 100 << 10, 0}, 1 << 20);
  const std::string pkg = ReadFile(dir / "pkg.tmp");
  EXPECT_EQ(pkg.substr(0, 100 << 10), std::string(100 << 10, 'P'));
  const std::vector<uint8_t> cab(pkg.begin() + (100 << 10), pkg.end());
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(cab, entries, reason)) << reason;
  EXPECT_EQ(entries.size(), 3u);
}
