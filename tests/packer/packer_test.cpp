// Runs the real packer.exe and looks at what it writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package_check.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

struct PackerRun {
  DWORD code = 99;
  std::string output;  // stdout and stderr together
};

PackerRun Packer(const std::string& args, const TempDir& dir) {
  PackerRun run;
  const std::string log = dir / "packer.log";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" PACKER_EXE "\" " + args;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                     &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &run.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(out);
  run.output = ReadFile(log);
  return run;
}

std::string Bitmap() {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
  };
  return "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) +
         le(1, 2) + le(24, 2) + le(0, 4) + le(16, 4) + le(0, 16) + std::string(16, '\x40');
}

// A small product: exe, picture, script and a folder tree.
struct Product {
  TempDir dir;
  Product(int storedObjects = 2, const std::string& extra = "") {
    WriteFile(dir / "setup.exe", std::string(3000, 'E') + std::string(20, '\0'));
    WriteFile(dir / "pic.bmp", Bitmap());
    Script("[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\nStoredObjects=" +
           std::to_string(storedObjects) + "\r\n" + extra);
    MakeFolder(dir / "files");
    MakeFolder(dir / "files\\Demo");
    WriteFile(dir / "files\\Demo\\demo.exe", std::string(20000, 'd'));
    WriteFile(dir / "files\\Demo\\remover.exe", "remover");
  }
  void Script(const std::string& text) { WriteFile(dir / "setup.inf", text); }
  std::string Args(const std::string& out, const std::string& tail = "") const {
    return "setup --exe \"" + dir / "setup.exe" + "\" --bitmap \"" + dir / "pic.bmp" +
           "\" --script \"" + dir / "setup.inf" + "\" --files \"" + dir / "files" + "\" -o \"" +
           dir / out + "\"" + tail;
  }
};

// The CRC-32 of the published zip/PNG form, one bit at a time.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace

TEST(Packer, Crc32KnownAnswers) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.crc);
  }
}

TEST(Packer, Crc32AgreesWithTheBitwiseFormAtEveryLengthAndOffset) {
  std::vector<uint8_t> bytes(80);
  uint32_t x = 2486;
  for (uint8_t& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t size = 0; offset + size <= bytes.size(); ++size)
      ASSERT_EQ(Crc32(bytes.data() + offset, size), BitwiseCrc32(bytes.data() + offset, size))
          << "offset " << offset << ", size " << size;
}

TEST(Packer, FilesPackageChecksAndIsByteIdentical) {
  Product p;
  PackerRun first = Packer(p.Args("one.exe"), p.dir);
  ASSERT_EQ(first.code, 0u) << first.output;
  PackerRun second = Packer(p.Args("two.exe"), p.dir);
  ASSERT_EQ(second.code, 0u) << second.output;
  EXPECT_EQ(ReadFile(p.dir / "one.exe"), ReadFile(p.dir / "two.exe"));
  PackerRun check = Packer("check \"" + p.dir / "one.exe" + "\"", p.dir);
  EXPECT_EQ(check.code, 0u) << check.output;

  const std::string bytes = ReadFile(p.dir / "one.exe");
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  PackageTrailer t = DecodePackageTrailer(file.data() + file.size() - 20);
  EXPECT_EQ(t.PayloadOffset, 3020);
  EXPECT_EQ(t.BitmapSize, Bitmap().size());
  EXPECT_EQ(t.Reserved, Crc32(file.data(), file.size() - 20));
  EXPECT_EQ(bytes.substr(3020, t.BitmapSize), Bitmap());
  std::vector<uint8_t> cab(file.begin() + 3020 + t.BitmapSize + t.ScriptSize, file.end() - 20);
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(cab, entries, reason)) << reason;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "Demo\\demo.exe");
  EXPECT_EQ(entries[1].Name, "Demo\\remover.exe");

  PackerRun info = Packer("info \"" + p.dir / "one.exe" + "\"", p.dir);
  EXPECT_EQ(info.code, 0u);
  EXPECT_NE(info.output.find("PayloadOffset: 3020"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("CRC-32 matches"), std::string::npos);
}

TEST(Packer, WrongStoredObjectsIsRefusedUnlessForced) {
  Product p(3);
  PackerRun refused = Packer(p.Args("bad.exe"), p.dir);
  EXPECT_EQ(refused.code, 1u);
  EXPECT_NE(refused.output.find("StoredObjects is 3 but the cabinet holds 2 files"),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(Exists(p.dir / "bad.exe"));
  ASSERT_EQ(Packer(p.Args("bad.exe", " --force"), p.dir).code, 0u);
  PackerRun check = Packer("check \"" + p.dir / "bad.exe" + "\"", p.dir);
  EXPECT_EQ(check.code, 1u);
  EXPECT_NE(check.output.find("StoredObjects"), std::string::npos) << check.output;
}

TEST(Packer, CheckNamesDamagedPackages) {
  Product p;
  ASSERT_EQ(Packer(p.Args("good.exe"), p.dir).code, 0u);
  const std::string good = ReadFile(p.dir / "good.exe");
  std::string altered = good;
  altered[100] ^= 1;  // inside the executable: only the CRC can tell
  WriteFile(p.dir / "altered.exe", altered);
  PackerRun run = Packer("check \"" + p.dir / "altered.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("damaged or altered"), std::string::npos) << run.output;

  WriteFile(p.dir / "short.exe", good.substr(0, good.size() - 30) + good.substr(good.size() - 20));
  run = Packer("check \"" + p.dir / "short.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("past the end"), std::string::npos) << run.output;

  WriteFile(p.dir / "bare.exe", std::string(100, 'x') + std::string(20, '\0'));
  run = Packer("check \"" + p.dir / "bare.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("no package is appended"), std::string::npos) << run.output;
}

TEST(Packer, ScriptPictureAndNameRules) {
  {
    Product p;
    p.Script("[Setup]\r\nTitle=Demo\r\nAppFolder=Demo\r\nStoredObjects=2\r\n");
    PackerRun run = Packer(p.Args("noroot.exe"), p.dir);
    EXPECT_EQ(run.code, 1u);
    EXPECT_NE(run.output.find("non-empty Root"), std::string::npos) << run.output;
  }
  {
    Product p;
    WriteFile(p.dir / "pic.bmp", "not a bitmap at all, just some text");
    PackerRun run = Packer(p.Args("nopic.exe"), p.dir);
    EXPECT_EQ(run.code, 1u);
    EXPECT_NE(run.output.find("not a Windows bitmap"), std::string::npos) << run.output;
  }
  {
    Product p(2, "[Groups]\r\nSCount=1\r\n");
    p.Script("[Setup]\r\nRoot=<pf>\r\nAppFolder=Other\r\nStoredObjects=2\r\n[Groups]\r\nSCount=1\r\n");
    PackerRun run = Packer(p.Args("warn.exe"), p.dir);
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_NE(run.output.find("warning"), std::string::npos);
    EXPECT_NE(run.output.find("outside AppFolder"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Other\\remover.exe"), std::string::npos) << run.output;
  }
  {
    // A cabinet with a ".." name, given as it is.
    Product p;
    std::string cab = ReadFile(std::string(SETUP_FIXTURES) + "evil.cab");
    cab.replace(cab.find("xx_evil.txt"), 11, "..\\evil.txt");
    WriteFile(p.dir / "evil.cab", cab);
    std::string args = p.Args("evil.exe");
    args.replace(args.find("--files \"" + p.dir / "files" + "\""),
                 std::string("--files \"" + p.dir / "files" + "\"").size(),
                 "--cabinet \"" + p.dir / "evil.cab" + "\"");
    PackerRun run = Packer(args, p.dir);
    EXPECT_EQ(run.code, 1u);
    EXPECT_NE(run.output.find("unsafe stored name \"..\\evil.txt\""), std::string::npos)
        << run.output;
  }
}

TEST(Packer, RemovalPackageHasA16ByteTrailer) {
  Product p;
  PackerRun run = Packer("removal --exe \"" + p.dir / "setup.exe" + "\" --bitmap \"" + p.dir / "pic.bmp" +
                       "\" --script \"" + p.dir / "setup.inf" + "\" -o \"" + p.dir / "rm.exe" +
                       "\"",
                   p.dir);
  ASSERT_EQ(run.code, 0u) << run.output;
  const std::string bytes = ReadFile(p.dir / "rm.exe");
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  RemovalTrailer t = DecodeRemovalTrailer(file.data() + file.size() - 16);
  EXPECT_EQ(t.PayloadOffset, 3020);
  EXPECT_EQ(uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + 16, file.size());
  EXPECT_EQ(t.Reserved, Crc32(file.data(), file.size() - 16));
  PackerRun info = Packer("info \"" + p.dir / "rm.exe" + "\"", p.dir);
  EXPECT_NE(info.output.find("removal package (16-byte trailer)"), std::string::npos)
      << info.output;
  EXPECT_EQ(Packer("check \"" + p.dir / "rm.exe" + "\"", p.dir).code, 0u);
  EXPECT_EQ(Packer("bogus", p.dir).code, 2u);
}
