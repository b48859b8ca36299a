#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>

#include "handover.h"
#include "removal_package.h"
#include "support/held_file.h"
#include "support/signed_package.h"
#include "support/temp_dir.h"

using namespace remover;
using namespace testsupport;

namespace {

// A tiny but complete bitmap file: 1 x 1, 24 bits.
std::string TinyBitmap() {
  // 14 bytes of file header, 40 of info header and one pixel row padded to 4 bytes make 58; the
  // fill leaves the pixel black.
  std::string bmp(58, '\0');
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = 58;
  fh.bfOffBits = 54;
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = ih.biHeight = 1;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  memcpy(bmp.data(), &fh, sizeof fh);
  memcpy(bmp.data() + sizeof fh, &ih, sizeof ih);
  return bmp;
}

// Copies the words as they lie in memory, so the trailer is little-endian, as on Windows.
std::string Trailer(uint32_t offset, uint32_t bitmap, uint32_t script, uint32_t reserved) {
  uint32_t words[4] = {offset, bitmap, script, reserved};
  return std::string(reinterpret_cast<const char*>(words), 16);
}

// The 16 zero bytes at the end sit where a trailer would, so the program alone reads as one with
// all fields zero.
const std::string kExe = std::string("MZ bare program") + std::string(16, '\0');
const std::string kScript = "[Setup]\r\nTitle=Quorvel\r\n";

struct PackageCase {
  const char* what;
  std::string bytes;
  bool valid;
};

// With these parts the bitmap starts at 31, the script at 89 and the trailer at 113. A script size
// of s + 1 therefore ends at 114, one byte inside the trailer. The size 0xFFFFFFF0 wraps in 32-bit
// sums: 31 + 0xFFFFFFF0 + 24 gives 39, which would look as if it fitted.
std::vector<PackageCase> Cases() {
  const std::string bmp = TinyBitmap();
  const auto n = static_cast<uint32_t>(kExe.size());
  const auto b = static_cast<uint32_t>(bmp.size());
  const auto s = static_cast<uint32_t>(kScript.size());
  const std::string body = kExe + bmp + kScript;
  return {
      {"bare program: zero trailer", kExe, false},
      {"packaged", body + Trailer(n, b, s, 0), true},
      {"Reserved carries anything", body + Trailer(n, b, s, 0xDEADBEEF), true},
      {"zero PayloadOffset", body + Trailer(0, b, s, 0), false},
      {"empty picture", kExe + kScript + Trailer(n, 0, s, 0), false},
      {"empty script", kExe + bmp + Trailer(n, b, 0, 0), false},
      {"script runs into the trailer", body + Trailer(n, b, s + 1, 0), false},
      {"sizes past the end", body + Trailer(n, 0xFFFFFFF0u, s, 0), false},
      {"offset past the end", body + Trailer(0x7FFFFFFF, b, s, 0), false},
      {"picture is no bitmap", kExe + std::string(b, 'x') + kScript + Trailer(n, b, s, 0), false},
      {"shorter than a trailer", "MZ", false},
      {"empty file", "", false},
  };
}

TEST(RemovalPackageReading, AcceptsOnlyWholePackages) {
  TempDir dir;
  for (const PackageCase& c : Cases()) {
    const std::string exe = dir / "remover.exe";
    WriteFile(exe, c.bytes);
    RemovalPackage package;
    EXPECT_EQ(ReadRemovalPackage(HeldFile(exe).file, package), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(package.Bitmap, TinyBitmap()) << c.what;
      EXPECT_EQ(package.Script, kScript) << c.what;
      EXPECT_EQ(package.Trailer.PayloadOffset, kExe.size()) << c.what;
    }
  }
  RemovalPackage package;
  EXPECT_FALSE(ReadRemovalPackage(HeldFile(dir / "missing.exe").file, package));
}

// A signed removal program reads its package up to its certificate table; a
// security directory that names no sound table makes it a damaged package.
TEST(RemovalPackageReading, SignedProgramsAreReadUpToTheirCertificateTable) {
  TempDir dir;
  auto pack = [](const std::string& program) {
    return program + TinyBitmap() + kScript +
           Trailer(static_cast<uint32_t>(program.size()), static_cast<uint32_t>(TinyBitmap().size()),
                   static_cast<uint32_t>(kScript.size()), 0);
  };
  for (const SignedCase& c : SecurityDirectoryCases(pack, RemovalTrailer::kSize)) {
    SCOPED_TRACE(c.What);
    const std::string exe = dir / "remover.exe";
    WriteFile(exe, c.Bytes);
    RemovalPackage package;
    ASSERT_EQ(ReadRemovalPackage(HeldFile(exe).file, package), c.Reads);
    if (c.Reads) {
      EXPECT_EQ(package.Bitmap, TinyBitmap());
      EXPECT_EQ(package.Script, kScript);
    }
  }
}

// The run reads its package and writes its copy from the one handle it holds,
// never from the name again: another program put at the name, before the read,
// between the read and the copy or after it, is never read or copied. (The
// file is held here as a running program's file is on Windows, where it may be
// renamed; the program's own handle forbids even that, see own_file_test.)
TEST(RemovalPackageReading, TheHeldFileIsReadAndCopiedWhateverIsPutAtItsName) {
  TempDir dir;
  const auto package = [](const std::string& script) {
    return kExe + TinyBitmap() + script +
           Trailer(static_cast<uint32_t>(kExe.size()), 58, static_cast<uint32_t>(script.size()),
                   0);
  };
  const std::string original = package(kScript);
  const std::string other = package("[Setup]\r\nTitle=Other\r\nRoot=C:\\victim\r\n");
  enum Stage { BeforeRead, BetweenReadAndCopy, AfterCopy };
  for (Stage stage : {BeforeRead, BetweenReadAndCopy, AfterCopy}) {
    SCOPED_TRACE(stage);
    const std::string exe = dir / ("remover" + std::to_string(stage) + ".exe");
    WriteFile(exe, original);
    THeldFile held{CreateFileA(exe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr),
                   exe};
    ASSERT_NE(held.Handle, INVALID_HANDLE_VALUE);
    const auto swap = [&] {
      ASSERT_TRUE(MoveFileA(exe.c_str(), (exe + ".old").c_str())) << GetLastError();
      WriteFile(exe, other);
    };
    if (stage == BeforeRead) swap();
    RemovalPackage read;
    ASSERT_TRUE(ReadRemovalPackage(held, read));
    EXPECT_EQ(read.Script, kScript);
    if (stage == BetweenReadAndCopy) swap();
    const std::string copy = dir / ("copy" + std::to_string(stage) + ".exe");
    HANDLE kept = WriteCopy(held, copy);
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    if (stage == AfterCopy) swap();
    EXPECT_EQ(ReadFile(copy), original);
    EXPECT_EQ(ReadFile(exe), other);
    CloseHandle(kept);
    CloseHandle(held.Handle);
  }
}

TEST(RemovalPackageReading, WriteWholeFileReplaces) {
  TempDir dir;
  WriteFile(dir / "remover.inf", "old and longer content");
  ASSERT_TRUE(WriteWholeFile(dir / "remover.inf", kScript));
  EXPECT_EQ(ReadFile(dir / "remover.inf"), kScript);
  // The parent folder does not exist, and the write must fail rather than create it.
  EXPECT_FALSE(WriteWholeFile(dir / "no folder\\remover.inf", kScript));
}

}  // namespace
