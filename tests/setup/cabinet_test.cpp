#include "cabinet.h"

#include <gtest/gtest.h>

#include "ITools.h"
#include "MBCSUtil.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "support/name_table.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace testsupport;

namespace {

struct Reader {
  TStreamCabinetFileHandler handler;
  TCabinetReader reader;
  Reader() { reader.FileHandler = &handler; }
};

// A failed query leaves d zeroed, and that time lies centuries before 1980, the earliest date a
// cabinet can store, so a missing file fails the comparison.
FILETIME WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d);
  return d.ftLastWriteTime;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// The same tree packed by gcab at build time and by the packer's compressor.
struct Source {
  const char* name;
  std::string (*make)(const TempDir&);
};

std::string GcabNested(const TempDir&) { return FixturePath("nested.cab"); }

std::string PackerNested(const TempDir& dir) {
  MakeFolder(dir / "tree");
  MakeFolder(dir / "tree\\Product");
  MakeFolder(dir / "tree\\Product\\sub");
  WriteFile(dir / "tree\\Product\\app.exe", "app bytes");
  // A data block holds at most 32768 uncompressed bytes, so 70000 bytes need at least three blocks
  // and the extraction has to carry one file across block borders.
  WriteFile(dir / "tree\\Product\\sub\\data.bin", std::string(70000, 'q'));
  packer::BuildCabinet(dir / "tree", dir / "nested.cab");
  return dir / "nested.cab";
}

const Source kSources[] = {{"gcab", GcabNested}, {"packer", PackerNested}};

}  // namespace

TEST(Cabinet, NestedNamesCreateFoldersWithDatesFromBothMakers) {
  for (const Source& src : kSources) {
    TempDir dir;
    const std::string cab = src.make(dir);
    Reader r;
    std::vector<std::string> names;
    std::vector<std::pair<uint16_t, uint16_t>> stamps;
    r.reader.OnCopyFile = [&](TCabinetReader*, const std::wstring& wide, int32_t, int16_t date,
                              int16_t time, int16_t, TFileCopyAction& action, INT_PTR&) {
      names.push_back(AnsiFromWide(wide));
      stamps.emplace_back(uint16_t(date), uint16_t(time));
      action = fcaDefaultCopy;
    };
    r.reader.ExtractFiles(cab, dir / "Target");  // no trailing backslash
    EXPECT_EQ(r.reader.DestinationPath, dir / "Target\\") << src.name;
    ASSERT_EQ(names.size(), 2u) << src.name;
    EXPECT_EQ(names[0], "Product\\app.exe") << src.name;
    EXPECT_EQ(ReadFile(dir / "Target\\Product\\app.exe"), "app bytes") << src.name;
    EXPECT_EQ(ReadFile(dir / "Target\\Product\\sub\\data.bin"), std::string(70000, 'q'));
    for (size_t i = 0; i < names.size(); ++i) {
      FILETIME expected;
      ASSERT_TRUE(DosDateTimeToFileTime(stamps[i].first, stamps[i].second, &expected));
      FILETIME actual = WriteTime(dir / "Target\\" + names[i]);
      EXPECT_EQ(CompareFileTime(&expected, &actual), 0) << src.name << " " << names[i];
    }
    EXPECT_EQ(r.handler.OpenCount(), 0u);
  }
  // gcab kept the year the fixture was stamped with.
  TempDir dir;
  Reader r;
  uint16_t year = 0;
  r.reader.OnCopyFile = [&](TCabinetReader*, const std::wstring&, int32_t, int16_t date, int16_t,
                            int16_t, TFileCopyAction& action, INT_PTR&) {
    year = 1980 + (uint16_t(date) >> 9);
    action = fcaSkip;
  };
  r.reader.ExtractFiles(FixturePath("nested.cab"), dir.path());
  EXPECT_EQ(year, 2001);
}

TEST(Cabinet, ReadOnlyAttributeIsAppliedAndBlocksTheNextRun) {
  TempDir dir;
  MakeFolder(dir / "tree");
  WriteFile(dir / "tree\\locked.txt", "locked");
  WriteFile(dir / "tree\\plain.txt", "plain");
  SetFileAttributesA((dir / "tree\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  packer::BuildCabinet(dir / "tree", dir / "ro.cab");
  // Windows refuses to delete a read-only file, so the source goes back to normal as soon as it is
  // packed, and the output does the same at the end.
  SetFileAttributesA((dir / "tree\\locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  Reader r;
  r.reader.ExtractFiles(dir / "ro.cab", dir / "out\\");
  EXPECT_TRUE(Attributes(dir / "out\\locked.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Attributes(dir / "out\\plain.txt") & FILE_ATTRIBUTE_READONLY);
  try {
    r.reader.ExtractFiles(dir / "ro.cab", dir / "out\\");
    FAIL() << "a read-only output was replaced";
  } catch (const ECabinetError& e) {
    EXPECT_EQ(e.ErrorCode, 11);
    EXPECT_EQ(std::string(e.what()), "Cabinet error 11 (type 0)");
  }
  SetFileAttributesA((dir / "out\\locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Cabinet, StoredAttributesLandExactly) {
  struct Case {
    const char* name;
    DWORD attributes;
  };
  const Case kCases[] = {{"plain.txt", FILE_ATTRIBUTE_ARCHIVE},
                         {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
                         {"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY}};
  const DWORD kMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  TempDir dir;
  MakeFolder(dir / "tree");
  for (const Case& c : kCases) {
    WriteFile(dir / "tree\\" + c.name, c.name);
    SetFileAttributesA((dir / "tree\\" + c.name).c_str(), c.attributes);
  }
  packer::BuildCabinet(dir / "tree", dir / "attr.cab");
  Reader r;
  r.reader.ExtractFiles(dir / "attr.cab", dir / "out");
  for (const Case& c : kCases) {
    // Wine shows every plain file with the archive bit.
    const DWORD stored = Attributes(dir / "tree\\" + c.name) & kMask;
    // First the source has to show the bits asked for, then the output has to match the source as
    // read back, not the table. If hidden.txt reads as hidden plus archive (0x22), the output must
    // read 0x22 too, although the table says only 0x2.
    EXPECT_EQ(stored & c.attributes, c.attributes) << c.name;
    EXPECT_EQ(Attributes(dir / "out\\" + c.name) & kMask, stored) << c.name;
    SetFileAttributesA((dir / "tree\\" + c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA((dir / "out\\" + c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(Cabinet, ExistingOutputIsReplacedAndSkipLeavesAFileOut) {
  TempDir dir;
  MakeFolder(dir / "out");
  MakeFolder(dir / "out\\Product");
  WriteFile(dir / "out\\Product\\app.exe", std::string(500, 'o'));
  Reader r;
  r.reader.OnCopyFile = [](TCabinetReader*, const std::wstring& wide, int32_t, int16_t, int16_t,
                           int16_t, TFileCopyAction& action, INT_PTR&) {
    action = wide.find(L"data.bin") != std::wstring::npos ? fcaSkip : fcaDefaultCopy;
  };
  r.reader.ExtractFiles(FixturePath("nested.cab"), dir / "out");
  EXPECT_EQ(ReadFile(dir / "out\\Product\\app.exe"), "app bytes");
  EXPECT_FALSE(Exists(dir / "out\\Product\\sub\\data.bin"));
}

TEST(Cabinet, AbortAndHandlerErrorsStopTheExtraction) {
  TempDir dir;
  Reader r;
  r.reader.OnCopyFile = [](TCabinetReader*, const std::wstring&, int32_t, int16_t, int16_t,
                           int16_t, TFileCopyAction& action, INT_PTR&) { action = fcaAbort; };
  EXPECT_THROW(r.reader.ExtractFiles(FixturePath("nested.cab"), dir.path()), ECabinetError);
  r.reader.OnCopyFile = [](TCabinetReader*, const std::wstring&, int32_t, int16_t, int16_t,
                           int16_t, TFileCopyAction&, INT_PTR&) {
    throw std::logic_error("handler failed");
  };
  try {
    r.reader.ExtractFiles(FixturePath("nested.cab"), dir.path());
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "handler failed");  // passes through unchanged
  }
  EXPECT_FALSE(Exists(dir / "Product\\app.exe"));
}

TEST(Cabinet, MissingTruncatedAndDamagedCabinetsGiveCabinetErrors) {
  TempDir dir;
  Reader r;
  try {
    r.reader.ExtractFiles(dir / "missing.cab", dir / "out");
    FAIL();
  } catch (const ECabinetError& e) {
    EXPECT_EQ(e.ErrorCode, 1);
    EXPECT_EQ(std::string(e.what()), "Cabinet error 1 (type 0)");
  }
  const std::string good = ReadFile(FixturePath("nested.cab"));
  // 20 bytes are fewer than the 36 of the fixed header, while dropping the last 40 leaves the
  // header whole. The signature is swapped for one of equal length, so the offsets behind it still
  // hold.
  std::vector<std::pair<std::string, std::string>> damaged = {
      {"truncated header", good.substr(0, 20)},
      {"truncated data", good.substr(0, good.size() - 40)},
      {"signature", std::string("MSCX") + good.substr(4)},
  };
  for (size_t at : {good.size() / 2, good.size() - 10}) {
    std::string flipped = good;
    flipped[at] ^= 0x10;
    damaged.emplace_back("bit flip at " + std::to_string(at), flipped);
  }
  for (const auto& [what, bytes] : damaged) {
    WriteFile(dir / "bad.cab", bytes);
    EXPECT_THROW(r.reader.ExtractFiles(dir / "bad.cab", dir / "out"), ECabinetError) << what;
  }
}

TEST(Cabinet, TraversalNamesAreRefusedAndNothingLandsOutside) {
  const std::string good = ReadFile(FixturePath("evil.cab"));
  const size_t at = good.find("xx_evil.txt");
  ASSERT_NE(at, std::string::npos);
  for (std::string name : {"..\\evil.txt", "C:\\evil.txt", "\\x\\evil.tx", "../evil.txt",
                           "a\\..\\..\\e.t"}) {
    // The name is overwritten in place, so it has to keep the 11 characters of "xx_evil.txt" for
    // the bytes behind it to stay put. Only the third name is shorter: \x\evil.tx has 10 and
    // becomes \x\evil.txt.
    name.resize(11, 't');
    TempDir dir;
    MakeFolder(dir / "dest");
    // The destination lies one level down, so a name that climbs out with a single ".." would
    // still land inside the temp folder, at dest\evil.txt, where the checks below can find it.
    MakeFolder(dir / "dest\\a");
    std::string evil = good;
    SetBytes(evil, at, name);
    WriteFile(dir / "evil.cab", evil);
    Reader r;
    try {
      r.reader.ExtractFiles(dir / "evil.cab", dir / "dest\\a");
      FAIL() << name;
    } catch (const ECabinetError& e) {
      EXPECT_EQ(e.ErrorCode, 11);
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    // The file ahead of the refused one has already been written, and the error does not take it
    // back.
    EXPECT_EQ(ReadFile(dir / "dest\\a\\fine.txt"), "fine");
    EXPECT_FALSE(Exists(dir / "dest\\evil.txt"));
    EXPECT_FALSE(Exists(dir / "evil.txt"));
  }
}

// A cabinet that continues in a next cabinet cannot be read alone: the
// extraction ends with the cabinet error, never waits for a cabinet nobody names.
TEST(Cabinet, ACabinetSetEndsWithACabinetError) {
  TempDir dir;
  MakeFolder(dir / "tree");
  WriteFile(dir / "tree\\one.txt", std::string(5000, 'o'));
  packer::BuildCabinet(dir / "tree", dir / "one.cab");
  const std::string cab = ReadFile(dir / "one.cab");
  struct Case {
    const char* what;
    bool headerFlag, continuedBlock;
  } cases[] = {{"header names a next cabinet", true, false},
               {"last block continued", false, true},
               {"both, as a real set's first cabinet", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string set = MakeCabinetSet(cab, c.headerFlag, c.continuedBlock);
    // MakeCabinetSet returns its input unchanged when it cannot edit it; the test would then
    // extract an ordinary cabinet.
    ASSERT_NE(set, cab);
    WriteFile(dir / "set.cab", set);
    Reader r;
    try {
      r.reader.ExtractFiles(dir / "set.cab", dir / "dest");
      FAIL() << "extracted";
    } catch (const ECabinetError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cabinet error ", 0), 0u) << e.what();
    }
    EXPECT_EQ(r.handler.OpenCount(), 0u);
  }
}

// Stored names are path components under the destination: the names the
// platform reads as something else are refused before anything is written.
TEST(Cabinet, HostileStoredNamesAreRefused) {
  TempDir dir;
  MakeFolder(dir / "tree");
  MakeFolder(dir / "tree\\abcdefg");
  WriteFile(dir / "tree\\abcdefg\\abc.txt", "x");
  packer::BuildCabinet(dir / "tree", dir / "plain.cab");
  const std::string cab = ReadFile(dir / "plain.cab");
  CabinetMap map;
  ASSERT_TRUE(MapCabinet(cab, map));
  ASSERT_EQ(map.names.size(), 1u);
  // Each replaces the 15 characters of "abcdefg\abc.txt".
  for (const char* name : {"abcdefg\\CON.txt", "abcdefg\\nul    ", "abcdefg\\Com1.xy",
                           "LPT9...\\abc.txt", "abcdefg\\abc.t. ", "....\\..\\abc.txt",
                           "C:\\fgh\\x\\abc.tx", "\\bcdefg\\abc.txt"}) {
    SCOPED_TRACE(name);
    std::string edited = cab;
    // Each name has 15 characters, so the terminating zero and the bytes after it stay in place.
    // Among them are device names with an extension or trailing blanks, and components ending in
    // dots or spaces, which Windows strips.
    edited.replace(map.names[0], 15, name);
    WriteFile(dir / "edited.cab", edited);
    Reader r;
    try {
      r.reader.ExtractFiles(dir / "edited.cab", dir / "dest");
      FAIL() << "extracted";
    } catch (const ECabinetError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    // Not even the destination folder may have been made, so the refusal has to come before any
    // folder is created.
    EXPECT_FALSE(Exists(dir / "dest"));
  }
}

// A link below the destination (planted by another user) would carry the
// product's files into its target: the file is refused, the target untouched.
TEST(Cabinet, NothingIsWrittenThroughALinkBelowTheDestination) {
  struct Case {
    const char* what;
    const char* link;  // below dest
  } cases[] = {{"the product's folder", "Product"},
               {"a folder deeper down", "Product\\sub"}};
  // Wine does not show a host link to a file as a link, so a link standing at
  // a file's own name is seen (and refused) on Windows only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeFolder(dir / "victim");
    WriteFile(dir / "victim\\app.exe", "victim's own");
    MakeFolder(dir / "dest");
    MakeFolder(dir / "dest\\Product");
    // In the first case the link takes the place of the Product folder, so the real one has to go;
    // in the second, Product stays and the link stands inside it.
    if (std::string(c.link) == "Product") RemoveAll(dir / "dest\\Product");
    ASSERT_TRUE(MakeFolderLink(dir / "dest\\" + c.link, dir / "victim"));
    Reader r;
    try {
      r.reader.ExtractFiles(FixturePath("nested.cab"), dir / "dest");
      FAIL() << "extracted";
    } catch (const ECabinetError& e) {
      EXPECT_NE(std::string(e.what()).find("would be written through the link"),
                std::string::npos)
          << e.what();
    }
    // With the link at Product, app.exe would overwrite the victim's copy and sub would appear
    // beside it; with the link at Product\sub, data.bin would land directly in victim. Each way
    // through has its own check.
    EXPECT_EQ(ReadFile(dir / "victim\\app.exe"), "victim's own");
    EXPECT_FALSE(Exists(dir / "victim\\sub"));
    EXPECT_FALSE(Exists(dir / "victim\\data.bin"));
    RemoveAll(dir / "dest\\" + c.link);
  }
}

TEST(Cabinet, Utf8NameLandsWithItsCharactersAndFlagsAreNotAttributes) {
  TempDir dir;
  Reader r;
  r.reader.ExtractFiles(FixturePath("utf8.cab"), dir.path());
  // U+00E9 in the ANSI code page of a Western system.
  const std::string name = dir / "caf\xE9.txt";
  EXPECT_EQ(ReadFile(name), "caf");
  DWORD a = Attributes(name);
  // Checked first because INVALID_FILE_ATTRIBUTES has all bits set, so the archive test alone
  // would also pass for a missing file.
  EXPECT_NE(a, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_ARCHIVE);
}

TEST(Cabinet, ErrorTexts) {
  EXPECT_EQ(std::string(ECabinetError(4, 7).what()), "Cabinet error 4 (type 7)");
  const std::string api = EApiError(ERROR_FILE_NOT_FOUND).what();
  // The wording after the number is left open, since system messages vary with the language; only
  // the prefix and the presence of more text are checked.
  EXPECT_EQ(api.rfind("Error 2: ", 0), 0u) << api;
  EXPECT_GT(api.size(), std::string("Error 2: ").size());
  EXPECT_EQ(CpuTypeValue(cptAuto), -1);
  EXPECT_EQ(CpuTypeValue(cpt80286), 0);
  EXPECT_EQ(CpuTypeValue(cpt80386), 1);
}

TEST(StreamHandler, OpenFlagRules) {
  TempDir dir;
  TStreamCabinetFileHandler h;
  int error = 0;
  EXPECT_EQ(h.Open(WideFromAnsi(dir / "none.bin"), 0, 0, error, 0), -1);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  INT_PTR out = h.Open(WideFromAnsi(dir / "new\\deep\\f.bin"), _O_CREAT | _O_BINARY, 0, error, 2);
  ASSERT_NE(out, -1);
  EXPECT_EQ(h.Write(out, "hello", 5, error), 5u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(h.Seek(out, -2, 2, error), 3);
  // Created for exclusive use: nobody else may open it meanwhile.
  TStreamCabinetFileHandler other;
  EXPECT_EQ(other.Open(WideFromAnsi(dir / "new\\deep\\f.bin"), 0, 0, error, 0), -1);
  h.Close(out, error);
  INT_PTR a = h.Open(WideFromAnsi(dir / "new\\deep\\f.bin"), 0, 0, error, 0);
  INT_PTR b = h.Open(WideFromAnsi(dir / "new\\deep\\f.bin"), 0, 0, error, 0);  // shared reading
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  char buf[8] = {};
  EXPECT_EQ(h.Read(a, buf, 8, error), 5u);
  EXPECT_EQ(std::string(buf), "hello");
  EXPECT_EQ(h.OpenCount(), 2u);
  INT_PTR excl = other.Open(WideFromAnsi(dir / "new\\deep\\f.bin"), _O_EXCL, 0, error, 0);
  EXPECT_EQ(excl, -1);  // others hold it open
  EXPECT_EQ(h.Read(12345, buf, 1, error), 0u);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(h.Seek(12345, 0, 0, error), 0);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(h.Close(12345, error), 0);
  EXPECT_EQ(error, 0);
  h.Close(a, error);
  h.Close(b, error);
  EXPECT_EQ(h.OpenCount(), 0u);
  h.Delete(WideFromAnsi(dir / "new\\deep\\f.bin"), error);
  EXPECT_EQ(error, 0);
  h.Delete(WideFromAnsi(dir / "new\\deep\\f.bin"), error);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// A file opened for reading is read ahead in chunks; what the decompressor sees
// must be the file's bytes wherever it reads and seeks: small reads, reads
// across a chunk's end, reads larger than a chunk, moves back and forth, past
// the end and before the start, each handle with its own position.
TEST(StreamHandler, ReadsAndSeeksOfAReadFileGiveItsBytes) {
  TempDir dir;
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 251) % 253);
  WriteFile(dir / "cab.bin", bytes);
  // Each step: a seek (origin, distance; -1: none) and a read of count bytes.
  struct Step {
    int origin;
    long distance;
    UINT count;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } kCases[] = {
      {"small reads in a row", {{-1, 0, 16}, {-1, 0, 1}, {-1, 0, 255}, {-1, 0, 8}}},
      {"a read across a chunk's end", {{SEEK_SET, 65530, 12}, {-1, 0, 70000}}},
      {"reads larger than a chunk", {{-1, 0, 3}, {-1, 0, 131072}, {-1, 0, 65536}}},
      {"moves back and on", {{SEEK_SET, 100000, 40}, {SEEK_CUR, -300, 20}, {SEEK_CUR, 70000, 9}}},
      {"from the end", {{SEEK_END, -10, 64}, {SEEK_END, -70000, 70000}}},
      {"past the end", {{SEEK_END, 5, 10}, {SEEK_SET, 199990, 100}}},
      {"before the start is refused", {{SEEK_SET, 1000, 4}, {SEEK_CUR, -5000, 4}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TStreamCabinetFileHandler h;
    int error = 0;
    const INT_PTR f = h.Open(WideFromAnsi(dir / "cab.bin"), _O_BINARY, 0, error, 0);
    const INT_PTR other = h.Open(WideFromAnsi(dir / "cab.bin"), _O_BINARY, 0, error, 0);
    ASSERT_NE(f, -1);
    ASSERT_NE(other, -1);
    long pos = 0;
    for (const Step& step : c.steps) {
      if (step.origin >= 0) {
        const long from = step.origin == SEEK_SET   ? 0
                          : step.origin == SEEK_CUR ? pos
                                                    : long(bytes.size());
        const long to = from + step.distance;
        const long got = h.Seek(f, step.distance, step.origin, error);
        if (to < 0) {
          EXPECT_EQ(got, 0);  // refused: the position stays
        } else {
          EXPECT_EQ(got, to);
          pos = to;
        }
      }
      std::string read(step.count, '\xEE');
      const UINT n = h.Read(f, read.data(), step.count, error);
      const size_t expected =
          size_t(pos) >= bytes.size() ? 0 : std::min<size_t>(step.count, bytes.size() - pos);
      ASSERT_EQ(n, expected) << "at " << pos;
      EXPECT_EQ(read.substr(0, n), bytes.substr(std::min<size_t>(pos, bytes.size()), n))
          << "at " << pos;
      pos += long(n);
      EXPECT_EQ(h.Seek(f, 0, SEEK_CUR, error), pos);
    }
    // The other handle has not moved.
    char first[4] = {};
    EXPECT_EQ(h.Read(other, first, 4, error), 4u);
    EXPECT_EQ(std::string(first, 4), bytes.substr(0, 4));
    h.Close(f, error);
    h.Close(other, error);
    EXPECT_EQ(h.OpenCount(), 0u);
  }
}

namespace {

// A file of a cabinet written by hand: its name as the bytes stored, and its
// attribute word.
struct HandFile {
  std::string name;
  uint16_t attribs;
  std::string data;
};

std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// A cabinet as another writer makes it, laid out by hand per the published CAB
// format: the header, one folder of stored (uncompressed) data, the file
// entries, and one data block without a checksum (0: none computed).
std::string HandMadeCabinet(const std::vector<HandFile>& files) {
  std::string entries, data;
  for (const HandFile& f : files) {
    entries += Le32(uint32_t(f.data.size())) + Le32(uint32_t(data.size())) + Le16(0) +
               Le16(0x3A21) + Le16(0x5000) + Le16(f.attribs) + f.name + std::string(1, '\0');
    data += f.data;
  }
  const uint32_t coffFiles = 36 + 8;
  const uint32_t coffCabStart = coffFiles + uint32_t(entries.size());
  const std::string block = Le32(0) + Le16(uint16_t(data.size())) + Le16(uint16_t(data.size())) + data;
  const uint32_t cbCabinet = coffCabStart + uint32_t(block.size());
  const std::string header = "MSCF" + Le32(0) + Le32(cbCabinet) + Le32(0) + Le32(coffFiles) +
                             Le32(0) + std::string("\x03\x01", 2) + Le16(1) +
                             Le16(uint16_t(files.size())) + Le16(0) + Le16(0x1234) + Le16(0);
  const std::string folder = Le32(coffCabStart) + Le16(1) + Le16(0);
  return header + folder + entries + block;
}

}  // namespace

// Another writer's cabinet flags a name the ANSI code page may not spell as
// UTF-8 (_A_NAME_IS_UTF): each lands under its own characters, the flag is no
// file attribute, and an unflagged name is read in the ANSI code page as always.
TEST(Cabinet, AnotherWritersUtf8NamesLandAsTheyAre) {
  struct Row {
    const char* what;
    std::wstring name;
    bool flagged;
  } rows[] = {
      {"Greek", L"\u039f\u03b4\u03b7\u03b3\u03af\u03b5\u03c2.txt", true},
      {"Japanese in a folder", L"docs\\\u8aac\u660e\u66f8.txt", true},
      {"an emoji", L"notes \U0001F4DD.txt", true},
      {"ASCII, flagged all the same", L"docs\\plain.txt", true},
      {"ANSI, not flagged", WideFromAnsi("caf\xE9.txt"), false},
  };
  std::vector<HandFile> files;
  for (const Row& r : rows)
    files.push_back({r.flagged ? Utf8FromWide(r.name) : AnsiFromWide(r.name),
                     uint16_t(_A_ARCH | (r.flagged ? _A_NAME_IS_UTF : 0)), r.what});
  TempDir dir;
  WriteFile(dir / "other.cab", HandMadeCabinet(files));
  Reader r;
  std::vector<std::wstring> told;
  r.reader.OnCopyFile = [&](TCabinetReader*, const std::wstring& name, int32_t, int16_t, int16_t,
                            int16_t, TFileCopyAction& action, INT_PTR&) {
    told.push_back(name);
    action = fcaDefaultCopy;
  };
  r.reader.ExtractFiles(dir / "other.cab", dir / "out");
  ASSERT_EQ(told.size(), std::size(rows));
  for (size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_TRUE(told[i] == rows[i].name);
    std::string content;
    const std::wstring path = WideFromAnsi(dir / "out\\") + rows[i].name;
    ASSERT_TRUE(ReadWide(path, content));
    EXPECT_EQ(content, rows[i].what);
    const DWORD a = GetFileAttributesW(path.c_str());
    EXPECT_TRUE(a & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }
}

// The unsafe names are judged as the system will see them, after the UTF-8 is
// decoded: the names refused today, spelled in UTF-8 and flagged, and names
// that only the decoded form shows to be unsafe. Nothing lands anywhere, and
// the error names the stored name as it is.
TEST(Cabinet, UnsafeNamesSpelledInUtf8AreRefused) {
  const std::wstring kGreek = L"\u039f\u03b4\u03b7\u03b3\u03af\u03b5\u03c2";
  const std::wstring names[] = {
      // As today.
      L"..\\evil.txt", L"C:\\evil.txt", L"\\x\\evil.tx", L"../evil.txt", L"a\\..\\..\\e.t",
      L"abcdefg\\CON.txt", L"abcdefg\\nul    ", L"abcdefg\\Com1.xy", L"LPT9...\\abc.txt",
      L"abcdefg\\abc.t. ", L"....\\..\\abc.txt", L"C:\\fgh\\x\\abc.tx", L"\\bcdefg\\abc.txt",
      // With characters outside the ANSI code page.
      L"..\\" + kGreek + L".txt", kGreek + L"\\..\\..\\e.txt", kGreek + L"\\x.txt:stream",
      kGreek + L"\\AUX .txt", kGreek + L".",
      // Device names and reserved characters as the system reads them.
      L"d\\COM\u00b9.txt", L"d\\LPT\u00b3", L"d\\CONIN$", L"d\\a<b.txt", L"d\\a|b.txt",
      L"d\\a\"b.txt", L"d\\a*b.txt", L"d\\a\tb.txt",
  };
  for (const std::wstring& name : names) {
    SCOPED_TRACE(Utf8FromWide(name));
    TempDir dir;
    MakeFolder(dir / "dest");
    MakeFolder(dir / "dest\\a");
    WriteFile(dir / "bad.cab",
              HandMadeCabinet({{"fine.txt", _A_ARCH, "fine"},
                               {Utf8FromWide(name), uint16_t(_A_ARCH | _A_NAME_IS_UTF), "evil"}}));
    Reader r;
    try {
      r.reader.ExtractFiles(dir / "bad.cab", dir / "dest\\a");
      ADD_FAILURE() << "extracted";
    } catch (const ECabinetError& e) {
      EXPECT_EQ(e.ErrorCode, 11);
      EXPECT_NE(e.Named.find(name), std::wstring::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir / "dest\\a\\fine.txt"), "fine");
    EXPECT_EQ(FolderNames(dir / "dest\\a"), std::vector<std::string>{"fine.txt"});
    EXPECT_EQ(FolderNames(dir / "dest"), std::vector<std::string>{"a"});
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"bad.cab", "dest"}));
  }
}

// Bytes flagged as UTF-8 that are no UTF-8 name nothing: the extraction ends
// saying so, before anything is written under them.
TEST(Cabinet, AFlaggedNameThatIsNoUtf8IsRefused) {
  TempDir dir;
  WriteFile(dir / "bad.cab",
            HandMadeCabinet({{"bad\xC3\x28.txt", uint16_t(_A_ARCH | _A_NAME_IS_UTF), "x"}}));
  Reader r;
  try {
    r.reader.ExtractFiles(dir / "bad.cab", dir / "dest");
    FAIL() << "extracted";
  } catch (const ECabinetError& e) {
    EXPECT_NE(std::string(e.what()).find("is marked as UTF-8 but is not UTF-8"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(Exists(dir / "dest"));
}

// The file table read on its own names what the decompressor names, in the
// same order: the packer's cabinets (nested folders, gcab's and ours) and
// another writer's UTF-8 names.
TEST(StoredNames, TheTableNamesWhatTheDecompressorNames) {
  TempDir dir;
  std::vector<HandFile> hand = {
      {Utf8FromWide(L"docs\\\u8aac\u660e\u66f8.txt"), uint16_t(_A_ARCH | _A_NAME_IS_UTF), "j"},
      {"caf\xE9.txt", _A_ARCH, "a"},
      {"sub\\deeper\\plain.txt", _A_ARCH, "p"}};
  WriteFile(dir / "hand.cab", HandMadeCabinet(hand));
  for (const std::string& cabinet :
       {GcabNested(dir), PackerNested(dir), std::string(dir / "hand.cab")}) {
    SCOPED_TRACE(cabinet);
    Reader r;
    std::vector<std::wstring> told, listed;
    r.reader.OnCopyFile = [&](TCabinetReader*, const std::wstring& name, int32_t, int16_t,
                              int16_t, int16_t, TFileCopyAction& action, INT_PTR&) {
      told.push_back(name);
      action = fcaSkip;
    };
    r.reader.ExtractFiles(cabinet, dir / "out");
    ASSERT_TRUE(ListStoredNames(cabinet, listed));
    EXPECT_FALSE(listed.empty());
    EXPECT_TRUE(listed == told);
  }
}

// Anything but a whole single cabinet's table is no list: damaged or cut
// short, part of a set, missing. A name that would leave the destination is
// left out, as the extraction refuses it.
TEST(StoredNames, ADamagedOrForeignTableIsNoList) {
  TempDir dir;
  const std::string good = HandMadeCabinet({{"a.txt", _A_ARCH, "1"}, {"b\\c.txt", _A_ARCH, "2"}});
  std::string setMember = good, emptyName = good, farTable = good;
  setMember[30] = 0x02;  // the flags: a next cabinet follows
  emptyName[36 + 8 + 16] = '\0';  // the first name, empty
  farTable[16] = '\xFF', farTable[17] = '\xFF';  // the table's offset past the end
  const std::pair<const char*, std::string> rows[] = {
      {"a header cut short", good.substr(0, 30)},
      {"no cabinet's signature", "MSCX" + good.substr(4)},
      {"a table cut short", good.substr(0, 36 + 8 + 20)},
      {"part of a set", setMember},
      {"an empty name", emptyName},
      {"a table beyond the file", farTable},
  };
  for (const auto& [what, bytes] : rows) {
    SCOPED_TRACE(what);
    WriteFile(dir / "bad.cab", bytes);
    std::vector<std::wstring> names = {L"left over"};
    EXPECT_FALSE(ListStoredNames(dir / "bad.cab", names));
    EXPECT_TRUE(names.empty());
  }
  std::vector<std::wstring> names;
  EXPECT_FALSE(ListStoredNames(dir / "missing.cab", names));
  WriteFile(dir / "unsafe.cab", HandMadeCabinet({{"..\\out.txt", _A_ARCH, "1"},
                                                 {"C:\\abs.txt", _A_ARCH, "2"},
                                                 {"in.txt", _A_ARCH, "3"}}));
  ASSERT_TRUE(ListStoredNames(dir / "unsafe.cab", names));
  EXPECT_TRUE(names == std::vector<std::wstring>{L"in.txt"});
}
