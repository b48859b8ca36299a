// What "packer check" and "packer info" make of crafted trailers and cabinet
// headers: offsets and sizes near 4 GiB must be refused, never followed outside
// the file. Runs on the 64-bit build and, as PE32, on the 32-bit one, where a
// 32-bit size_t would wrap.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "cabinet_writer.h"
#include "package_check.h"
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
