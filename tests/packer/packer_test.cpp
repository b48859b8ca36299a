// Runs the real packer.exe and looks at what it writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package_check.h"
#include "packer_fixtures.h"
#include "support/external_app.h"
#include "support/signed_package.h"
#include "MBCSUtil.h"
#include "cabinet_writer.h"
#include "support/name_table.h"
#include "support/temp_dir.h"

using namespace packer;
using namespace testsupport;

namespace {

using packertest::Bitmap;
using packertest::PackedRemover;

using PackerRun = ConsoleRun;

// Runs packer in folder (the temporary folder when empty).
PackerRun Packer(const std::string& args, const TempDir& dir, const std::string& folder = "") {
  return RunConsole("\"" PACKER_EXE "\" " + args, dir / "packer.log", folder);
}

// Agrees with the script in Product on Title, Root and AppFolder, so the default product has no
// mismatch between the two. Its 73 bytes count towards the unpacked size that
// WarningsAloneWriteThePackage expects.
const char kRemoverScript[] =
    "[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\n[Groups]\r\nAppGroup=Demo\r\n";


// A small product: exe, picture, script and a folder tree.
struct Product {
  TempDir dir;
  Product(int storedObjects = 2, const std::string& extra = "") {
    // 3000 + 20 = 3020 bytes, the PayloadOffset that the tests look for. Changing this size means
    // changing those numbers too.
    WriteFile(dir / "setup.exe", std::string(3000, 'E') + std::string(20, '\0'));
    WriteFile(dir / "pic.bmp", Bitmap());
    Script("[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\nStoredObjects=" +
           std::to_string(storedObjects) + "\r\n" + extra);
    MakeFolder(dir / "files");
    MakeFolder(dir / "files\\Demo");
    WriteFile(dir / "files\\Demo\\demo.exe", std::string(20000, 'd'));
    WriteFile(dir / "files\\Demo\\remover.exe", PackedRemover(kRemoverScript));
  }
  void Script(const std::string& text) { WriteFile(dir / "setup.inf", text); }
  // The / binds tighter than +, so each path is joined first and then quoted. tail comes after the
  // output name and needs its own leading space, as in " --force".
  std::string Args(const std::string& out, const std::string& tail = "") const {
    return "setup --exe \"" + dir / "setup.exe" + "\" --bitmap \"" + dir / "pic.bmp" +
           "\" --script \"" + dir / "setup.inf" + "\" --files \"" + dir / "files" + "\" -o \"" +
           dir / out + "\"" + tail;
  }
};

// A file of size bytes that takes no room: only its end is set.
void SparseFile(const std::string& path, uint64_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
  CloseHandle(h);
}

// The CRC-32 of the published zip/PNG form, one bit at a time.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size) {
  // A slow, independent reference for Crc32. It starts from all ones and inverts at the end, so
  // zero bytes of input give ~0xFFFFFFFF = 0, the same as the first known answer below.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in just for a set bit, without a branch.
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

// Tries start offsets 0 to 7 and every length that still fits in the 80 bytes, 620 pairs in all,
// so a Crc32 that handles several bytes at a time is tested on unaligned starts and leftover
// tails.
TEST(Packer, Crc32AgreesWithTheBitwiseFormAtEveryLengthAndOffset) {
  std::vector<uint8_t> bytes(80);
  // The seed must not be 0: this shift-and-xor generator would then yield zeros for ever. A fixed
  // seed keeps a failure repeatable.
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
  // Both runs read the same inputs, so a difference could come only from something that varies by
  // run, such as a clock value or the output name.
  EXPECT_EQ(ReadFile(p.dir / "one.exe"), ReadFile(p.dir / "two.exe"));
  PackerRun check = Packer("check \"" + p.dir / "one.exe" + "\"", p.dir);
  EXPECT_EQ(check.code, 0u) << check.output;

  const std::string bytes = ReadFile(p.dir / "one.exe");
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  // The trailer is the last 20 bytes. Its CRC covers all the bytes before it, hence the size - 20
  // in the check of Reserved.
  PackageTrailer t = DecodePackageTrailer(file.data() + file.size() - 20);
  EXPECT_EQ(t.PayloadOffset, 3020);
  EXPECT_EQ(t.BitmapSize, Bitmap().size());
  EXPECT_EQ(t.Reserved, Crc32(file.data(), file.size() - 20));
  EXPECT_EQ(bytes.substr(3020, t.BitmapSize), Bitmap());
  // The cabinet has no offset of its own here: it starts where executable, picture and script end,
  // and runs up to the trailer.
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

// Names of every spelling and length, from a product folder whose deepest
// file lies 400 characters deep: packed (each stored as it is), checked, and
// shown as they are in what the packer writes (UTF-8). A link, which is ANSI,
// cannot point to a name the code page cannot spell: a script error with its line.
TEST(Packer, NamesOfEverySpellingAndLengthArePackedCheckedAndShownAsTheyAre) {
  Product p(8);
  const std::wstring product = PaddedFolder(WideFromAnsi(p.dir / "deep"), 160);
  const std::vector<NameRow> rows = NameRows(product.size());
  for (const NameRow& row : rows) ASSERT_TRUE(WriteWide(product + L"\\" + row.relative, row.content));
  ASSERT_TRUE(WriteWide(product + L"\\Demo\\demo.exe", std::string(20000, 'd')));
  ASSERT_TRUE(WriteWide(product + L"\\Demo\\remover.exe", PackedRemover(kRemoverScript)));
  std::string args = p.Args("names.exe");
  const std::string files = "\"" + p.dir / "files" + "\"";
  args.replace(args.find(files), files.size(), "\"" + AnsiFromWide(LongPathForm(product)) + "\"");
  PackerRun packed = Packer(args, p.dir);
  ASSERT_EQ(packed.code, 0u) << packed.output;
  PackerRun check = Packer("check \"" + p.dir / "names.exe" + "\"", p.dir);
  EXPECT_EQ(check.code, 0u) << check.output;
  for (const NameRow& row : rows) {
    if (std::string(row.what) == "ANSI") continue;  // below AppFolder's sibling too, but plain
    // Outside AppFolder: a warning that names it as it is.
    EXPECT_NE(check.output.find("stored name \"" + Utf8FromWide(row.relative) + "\" is outside"),
              std::string::npos)
        << row.what << "\n" << check.output;
  }
  const std::string bytes = ReadFile(p.dir / "names.exe");
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  const PackageTrailer t = DecodePackageTrailer(file.data() + file.size() - 20);
  std::vector<uint8_t> cab(file.begin() + t.PayloadOffset + t.BitmapSize + t.ScriptSize,
                           file.end() - 20);
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(cab, entries, reason)) << reason;
  for (const NameRow& row : rows)
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const CabinetEntry& e) { return e.Wide == row.relative; }))
        << row.what;

  // The Greek file as the link's target, written in UTF-8 or with the
  // code page's stand-in: line 3 is an error either way.
  const std::wstring greek = rows[1].relative;
  for (const std::string& target : {Utf8FromWide(greek), AnsiFromWide(greek)}) {
    p.Script("[Setup]\r\nTitle=Demo\r\n[Groups]\r\nShortcut.0=Guide,," + target +
             ",,,,0,1,0,\r\nSCount=1\r\n");
    PackerRun lint = Packer("lint \"" + p.dir / "setup.inf" + "\" --files \"" +
                                AnsiFromWide(LongPathForm(product)) + "\"",
                            p.dir);
    EXPECT_EQ(lint.code, 1u) << lint.output;
    EXPECT_NE(lint.output.find(":4: Shortcut.0: field 3"), std::string::npos) << lint.output;
    EXPECT_NE(lint.output.find("names a stored file whose name the ANSI code page cannot spell"),
              std::string::npos)
        << lint.output;
  }
}

// A product of ANSI names packs to the bytes the packer always wrote: each
// name stored in the ANSI code page, no UTF-8 flag, in the order of old.
TEST(Packer, AnsiNamesAreStoredAsAlways) {
  TempDir dir;
  const char* names[] = {"Demo\\b.txt", "Demo\\A.txt", "Demo\\caf\xE9.txt", "Demo\\Sub\\z.bin",
                         "demo2.txt"};
  MakeFolder(dir / "files");
  MakeFolder(dir / "files\\Demo");
  MakeFolder(dir / "files\\Demo\\Sub");
  for (const char* name : names) WriteFile(dir / "files\\" + name, name);
  BuildCabinet(dir / "files", dir / "ansi.cab");
  const std::string bytes = ReadFile(dir / "ansi.cab");
  std::vector<CabinetEntry> entries;
  std::string reason;
  ASSERT_TRUE(ReadCabinetDirectory(std::vector<uint8_t>(bytes.begin(), bytes.end()), entries,
                                   reason));
  std::vector<std::string> stored;
  for (const CabinetEntry& e : entries) {
    EXPECT_EQ(e.Attribs & _A_NAME_IS_UTF, 0) << e.Ansi;
    stored.push_back(e.Ansi);
    // The very bytes, not their UTF-8.
    EXPECT_NE(bytes.find(e.Ansi + std::string(1, '\0')), std::string::npos) << e.Ansi;
  }
  // Case-blind (in the ANSI code page), then exact.
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end(), [](std::string a, std::string b) {
    std::string ua = a, ub = b;
    CharUpperBuffA(ua.data(), DWORD(ua.size()));
    CharUpperBuffA(ub.data(), DWORD(ub.size()));
    return ua != ub ? ua < ub : a < b;
  });
  EXPECT_EQ(stored, expected);
}

TEST(Packer, WrongStoredObjectsIsRefusedUnlessForced) {
  Product p(3);
  PackerRun refused = Packer(p.Args("bad.exe"), p.dir);
  EXPECT_EQ(refused.code, 1u);
  EXPECT_NE(refused.output.find("setup.inf:5: StoredObjects: 3, but the cabinet holds 2 file(s)"),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(Exists(p.dir / "bad.exe"));
  // --force writes the package but does not mend it: the check that follows still ends with 1 and
  // names StoredObjects.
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

  // Cuts the 10 bytes just before the trailer and keeps the trailer, so its sizes promise 10 bytes
  // more than the file has.
  WriteFile(p.dir / "short.exe", good.substr(0, good.size() - 30) + good.substr(good.size() - 20));
  run = Packer("check \"" + p.dir / "short.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("past the end"), std::string::npos) << run.output;

  WriteFile(p.dir / "bare.exe", std::string(100, 'x') + std::string(20, '\0'));
  run = Packer("check \"" + p.dir / "bare.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("no package is appended"), std::string::npos) << run.output;

  // Sizes whose 32-bit sum wraps to exactly where the trailer begins.
  std::string wrapped(200, 'x');
  // The file is 200 bytes plus five 4-byte fields. 100 + 0xFFFFFFF0 + 76 + 40 is 200 in 32 bits,
  // just where the trailer starts, so a reader that adds in 32 bits would accept it; the sum has
  // to be made in a wider type.
  for (uint32_t v : {100u, 0xFFFFFFF0u, 0x10u + 60u, 40u, 0u})
    for (int i = 0; i < 4; ++i) wrapped += char(v >> (8 * i));
  WriteFile(p.dir / "wrapped.exe", wrapped);
  run = Packer("check \"" + p.dir / "wrapped.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("the package's sections run past the end of the file"),
            std::string::npos)
      << run.output;
  run = Packer("info \"" + p.dir / "wrapped.exe" + "\"", p.dir);
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(run.output.find("kind: none (no package trailer)"), std::string::npos) << run.output;
}

TEST(Packer, ScriptPictureAndNameRules) {
  {
    Product p;
    p.Script("[Setup]\r\nTitle=Demo\r\nAppFolder=Demo\r\nStoredObjects=2\r\n");
    PackerRun run = Packer(p.Args("noroot.exe"), p.dir);
    EXPECT_EQ(run.code, 1u);
    EXPECT_NE(run.output.find("setup.inf:1: Root: missing; the setup needs a folder to install into"),
              std::string::npos)
        << run.output;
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
    // Links but no removal program where the UnInstall link points: refused.
    PackerRun run = Packer(p.Args("warn.exe"), p.dir);
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_FALSE(Exists(p.dir / "warn.exe"));
    EXPECT_NE(run.output.find("outside AppFolder"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("setup.inf:6: SCount: 1, but the cabinet holds no "
                              "\"Other\\remover.exe\" for the UnInstall link"),
              std::string::npos)
        << run.output;
  }
  {
    // A cabinet with a ".." name, given as it is.
    Product p;
    std::string cab = ReadFile(std::string(SETUP_FIXTURES) + "evil.cab");
    // Both names have 11 characters, so the offsets inside the cabinet stay valid and the name is
    // the one thing changed. If the old name were not found, replace would throw instead of
    // testing an unchanged cabinet.
    cab.replace(cab.find("xx_evil.txt"), 11, "..\\evil.txt");
    WriteFile(p.dir / "evil.cab", cab);
    std::string args = p.Args("evil.exe");
    // Swaps the --files argument for --cabinet, because packer would build a new cabinet from a
    // folder and the altered name would never reach it.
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
  // A removal package is executable, picture, script and trailer, with no cabinet between. The sum
  // is widened first so that it cannot wrap.
  EXPECT_EQ(uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + 16, file.size());
  EXPECT_EQ(t.Reserved, Crc32(file.data(), file.size() - 16));
  PackerRun info = Packer("info \"" + p.dir / "rm.exe" + "\"", p.dir);
  EXPECT_NE(info.output.find("removal package (16-byte trailer)"), std::string::npos)
      << info.output;
  EXPECT_EQ(Packer("check \"" + p.dir / "rm.exe" + "\"", p.dir).code, 0u);
  // Exit code 2 stands for a command line packer does not accept: an unknown command, a missing
  // script, --force with lint, or --files together with --cabinet. Code 1 is for inputs that were
  // read and refused.
  EXPECT_EQ(Packer("bogus", p.dir).code, 2u);
  EXPECT_EQ(Packer("lint", p.dir).code, 2u);
  EXPECT_EQ(Packer("lint setup.inf --force", p.dir, p.dir.path()).code, 2u);
  EXPECT_EQ(Packer("lint setup.inf --files files --cabinet x.cab", p.dir, p.dir.path()).code, 2u);
}

TEST(Packer, LintAndSetupRefuseTheSameFlaws) {
  Product p;
  WriteFile(p.dir / "files\\Demo\\remover.exe",
            PackedRemover("[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\n[Groups]\r\n"
                          "AppGroup=Demo Tools\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\n"));
  p.Script(
      "[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\nStoredObjects=2\r\n"
      "MinDiskSpace=0x100000\r\n[Groups]\r\nAppGroup=Demo\r\nSCount=1\r\n"
      "Shortcut.0=Demo,,Demo\\dem.exe,,Demo,,0,1,x,\r\n"
      "DeskopIcon=Demo,,Demo\\demo.exe,,Demo,,0,1,0,\r\n");
  const std::string findings =
      "setup.inf:8: AppGroup: \"Demo\" here, but \"Demo Tools\" in the script of the removal "
      "program Demo\\remover.exe\r\n"
      "setup.inf:10: Shortcut.0: field 9 \"x\" is not a number\r\n"
      "setup.inf:10: warning: Shortcut.0: field 3 \"Demo\\dem.exe\" is not in the cabinet\r\n"
      "setup.inf:11: warning: DeskopIcon: unknown key in [Groups]; did you mean DesktopIcon?\r\n";

  PackerRun lint = Packer("lint setup.inf --files files", p.dir, p.dir.path());
  EXPECT_EQ(lint.code, 1u);
  EXPECT_EQ(lint.output, findings + "setup.inf: 2 error(s), 2 warning(s)\r\n");

  const std::string setup =
      "setup --exe setup.exe --bitmap pic.bmp --script setup.inf --files files -o out.exe";
  PackerRun refused = Packer(setup, p.dir, p.dir.path());
  EXPECT_EQ(refused.code, 1u);
  EXPECT_EQ(refused.output,
            findings + "packer: error: out.exe not written (use --force to write it anyway)\r\n");
  EXPECT_FALSE(Exists(p.dir / "out.exe"));

  PackerRun forced = Packer(setup + " --force", p.dir, p.dir.path());
  EXPECT_EQ(forced.code, 0u) << forced.output;
  // The forced run prints the findings and nothing more; the closing "not written" line belongs to
  // the refusal.
  EXPECT_EQ(forced.output, findings);
  ASSERT_TRUE(Exists(p.dir / "out.exe"));
  PackerRun check = Packer("check out.exe", p.dir, p.dir.path());
  EXPECT_EQ(check.code, 1u);
  EXPECT_NE(check.output.find("out.exe:setup.inf:10: Shortcut.0: field 9 \"x\" is not a number"),
            std::string::npos)
      << check.output;
}

TEST(Packer, WarningsAloneWriteThePackage) {
  Product p;  // no MinDiskSpace: a warning
  PackerRun lint = Packer("lint setup.inf --files files", p.dir, p.dir.path());
  EXPECT_EQ(lint.code, 0u);
  // The missing key counts as 0. 20259 is 20000 for demo.exe plus 259 for remover.exe: 100 of
  // program, 70 of picture, 73 of script and 16 of trailer.
  EXPECT_EQ(lint.output,
            "setup.inf:1: warning: MinDiskSpace: 0 bytes, but the cabinet unpacks to 20259 "
            "bytes\r\nsetup.inf: 0 error(s), 1 warning(s)\r\n");
  PackerRun setup = Packer(
      "setup --exe setup.exe --bitmap pic.bmp --script setup.inf --files files -o out.exe", p.dir,
      p.dir.path());
  EXPECT_EQ(setup.code, 0u) << setup.output;
  EXPECT_TRUE(Exists(p.dir / "out.exe"));
  EXPECT_NE(setup.output.find("setup.inf:1: warning: MinDiskSpace"), std::string::npos)
      << setup.output;

  p.Script("[Setup]\r\nTitle=Demo\r\nRoot=<pf>\r\nAppFolder=Demo\r\nStoredObjects=2\r\n"
           "MinDiskSpace=1000000\r\n");
  PackerRun clean = Packer("lint setup.inf --cabinet nothing.cab", p.dir, p.dir.path());
  EXPECT_EQ(clean.code, 1u);
  EXPECT_NE(clean.output.find("packer: error: cannot open"), std::string::npos) << clean.output;
  // Now MinDiskSpace is above 20259 and the remover named is the same file the cabinet holds, so
  // nothing is left to report and the count line gives way to "no findings".
  clean = Packer("lint setup.inf --files files --remover files\\Demo\\remover.exe", p.dir,
                 p.dir.path());
  EXPECT_EQ(clean.code, 0u);
  EXPECT_EQ(clean.output, "setup.inf: no findings\r\n");
}

// A program whose certificate table is damaged is refused as the executable of a
// package, and nothing is written; a sound signature is dropped with a warning.
TEST(Packer, SignedAndDamagedPrograms) {
  Product p;
  const std::string program = MiniProgram();
  // The extra "tail" puts four bytes after the certificate table, so the table no longer reaches
  // the end of the file.
  WriteFile(p.dir / "setup.exe", Signed(program, TPeForm::Pe32) + "tail");
  PackerRun refused = Packer(p.Args("damaged.exe"), p.dir);
  EXPECT_EQ(refused.code, 1u);
  EXPECT_NE(refused.output.find("packer: error: the executable \"" + p.dir / "setup.exe" +
                                "\" is damaged: the certificate table does not end at the "
                                "file's end"),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(Exists(p.dir / "damaged.exe"));

  WriteFile(p.dir / "setup.exe", Signed(program, TPeForm::Pe32, 0));
  PackerRun dropped = Packer(p.Args("dropped.exe"), p.dir);
  ASSERT_EQ(dropped.code, 0u) << dropped.output;
  EXPECT_NE(dropped.output.find("packer: warning: " + p.dir / "setup.exe" +
                                ": signed: its signature is dropped"),
            std::string::npos)
      << dropped.output;
  // Besides losing the signature, the written program has its 4-byte checksum field set to zero;
  // the rest must equal the program as it was before signing.
  std::string unsignedForm = program;
  testsupport::pe::Put(unsignedForm, testsupport::pe::kChecksumAt, 0, 4);
  EXPECT_EQ(ReadFile(p.dir / "dropped.exe").substr(0, program.size()), unsignedForm);
  PackerRun info = Packer("info \"" + p.dir / "dropped.exe" + "\"", p.dir);
  EXPECT_NE(info.output.find("signature: none"), std::string::npos) << info.output;
}

// Sizes past what the format or the packer can hold are refused before the
// package is written, naming the file or the total and the limit.
TEST(Packer, TooLargePartsAreRefusedNamingTheFileAndTheLimit) {
  Product p;
  const std::string big = p.dir / "big";
  MakeFolder(big);
  struct Row {
    const char* what;
    std::function<std::string()> args;  // makes its file, gives the arguments
    std::string error;
  };
  const auto arg = [](const char* option, const std::string& path) {
    return std::string(" ") + option + " \"" + path + "\"";
  };
  const std::string exe = arg("--exe", p.dir / "setup.exe"), pic = arg("--bitmap", p.dir / "pic.bmp");
  const std::string script = arg("--script", p.dir / "setup.inf"), out = arg("-o", p.dir / "out.exe");
  const Row rows[] = {
      {"a 2 GiB cabinet",
       [&] {
         SparseFile(big + "\\data.cab", uint64_t(1) << 31);
         return "setup" + exe + pic + script + arg("--cabinet", big + "\\data.cab") + out;
       },
       "bytes; a package holds less than 2147483647 bytes (2 GiB)"},
      {"a stored file past the cabinet's limit",
       [&] {
         MakeFolder(big + "\\files");
         SparseFile(big + "\\files\\huge.dat", kMaxStoredFileSize + 1);
         return "setup" + exe + pic + script + arg("--files", big + "\\files") + out;
       },
       "\"" + big + "\\files\\huge.dat\" is 2147450881 bytes; a cabinet holds files of at most "
       "2147450880 bytes"},
      {"a picture past its limit",
       [&] {
         SparseFile(big + "\\pic.bmp", (64 << 20) + 1);
         return "setup" + exe + arg("--bitmap", big + "\\pic.bmp") + script +
                arg("--files", p.dir / "files") + out;
       },
       "the picture \"" + big + "\\pic.bmp\" is 67108865 bytes; the packer takes at most 67108864"},
      {"a program past its limit",
       [&] {
         SparseFile(big + "\\setup.exe", (64 << 20) + 1);
         return "removal" + arg("--exe", big + "\\setup.exe") + pic + script + out;
       },
       "the executable \"" + big + "\\setup.exe\" is 67108865 bytes; the packer takes at most "
       "67108864"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PackerRun run = Packer(row.args(), p.dir);
    EXPECT_EQ(run.code, 1u);
    EXPECT_NE(run.output.find(row.error), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("bad_alloc"), std::string::npos);
    EXPECT_FALSE(Exists(p.dir / "out.exe"));
    EXPECT_FALSE(Exists(p.dir / "out.exe.tmp"));
  }
}
