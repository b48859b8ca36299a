#include "package.h"

#include <gtest/gtest.h>

#include "ITools.h"
#include "fixtures.h"
#include "support/held_file.h"
#include "support/signed_package.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace testsupport;

namespace {

// The file is 4116 bytes long, and its last 20, read as a trailer, give a payload offset and
// section sizes of 0. Setup takes that as carrying no package and looks beside itself instead.
const std::string kExe = std::string(4096, 'M') + std::string(20, '\0');  // bare: zero tail

// A setup.exe beside its files, and the temporary folder it unpacks in.
struct Installer {
  TempDir dir;
  std::string exe = dir / "setup.exe";
  std::string temp = dir / "Temp";
  Installer() { MakeFolder(temp); }
  TUnpackOutcome Run() { return UnpackPackage(HeldFile(exe).file, dir.path(), temp); }
};

}  // namespace

TEST(PackageTrailer, EncodesLittleEndianFields) {
  // The offset is signed, so -5 must come back as -5 and not as 4294967291. On disk it is FB FF FF
  // FF, while the script size 0x01020304 is stored as 04 03 02 01.
  PackageTrailer t{-5, 1, 0x01020304, 3, 0xDEADBEEF};
  uint8_t raw[20];
  EncodePackageTrailer(t, raw);
  // Comparing raw bytes fixes the order of the fields as well as their byte order; encoding and
  // decoding again alone would not notice two fields swapped in both directions.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 20),
            Le32(uint32_t(-5)) + Le32(1) + Le32(0x01020304) + Le32(3) + Le32(0xDEADBEEF));
  PackageTrailer back = DecodePackageTrailer(raw);
  EXPECT_EQ(back.PayloadOffset, -5);
  EXPECT_EQ(back.ScriptSize, 0x01020304u);
  EXPECT_EQ(back.Reserved, 0xDEADBEEFu);
  RemovalTrailer r{100, 2, 3, 7};
  // A removal trailer has four fields of 4 bytes, so it takes 16 bytes where a package trailer
  // takes 20. The two forms cannot be decoded with each other's size.
  uint8_t raw16[16];
  EncodeRemovalTrailer(r, raw16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw16), 16), Le32(100) + Le32(2) + Le32(3) + Le32(7));
}

// Each unpacking makes a private folder of its own under a fresh random name;
// a second one beside it never touches the first.
TEST(Package, EachUnpackingGetsAFreshFolderOfItsOwn) {
  Installer s;
  WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(3, 3), "first", "cab1"));
  TUnpackOutcome first = s.Run();
  ASSERT_EQ(first.Result, TUnpackResult::Ready) << first.Message;
  // Replaces the package while the first folder still exists. The different script and cabinet
  // texts show below that each folder kept the files of its own run.
  WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(3, 3), "second", "cab2"));
  TUnpackOutcome second = s.Run();
  ASSERT_EQ(second.Result, TUnpackResult::Ready) << second.Message;
  EXPECT_NE(first.UnpackFolder, second.UnpackFolder);
  for (const std::string& folder : {first.UnpackFolder, second.UnpackFolder}) {
    // rfind with position 0 can match only at the start, so a result of 0 means that the folder's
    // path begins with this prefix.
    EXPECT_EQ(folder.rfind(s.temp + "\\QuorvelSetup-", 0), 0u) << folder;
    // One backslash, the 13 characters of "QuorvelSetup-" and 32 more that vary from run to run.
    // The sum leaves no place for a trailing backslash, which is why the file names below are
    // joined with one.
    EXPECT_EQ(folder.size(), s.temp.size() + 1 + 13 + 32) << folder;
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(IsLink(folder));
  }
  EXPECT_EQ(FolderNames(s.temp).size(), 2u);
  EXPECT_EQ(ReadFile(first.UnpackFolder + "\\setup.inf"), "first");
  EXPECT_EQ(ReadFile(first.UnpackFolder + "\\data.cab"), "cab1");
  EXPECT_EQ(ReadFile(second.UnpackFolder + "\\setup.inf"), "second");
  EXPECT_EQ(ReadFile(second.UnpackFolder + "\\data.cab"), "cab2");
  // Deletes by exact path: the second folder has the same prefix in the same parent, and must be
  // the one name left.
  DeleteUnpackFolder(first.UnpackFolder);
  EXPECT_EQ(FolderNames(s.temp),
            std::vector<std::string>{DelSlash(second.UnpackFolder).substr(s.temp.size() + 1)});
  DeleteUnpackFolder("");  // none made: nothing to delete
  EXPECT_TRUE(IsFolder(second.UnpackFolder));
}

TEST(Package, BareExecutableWithoutScriptIsCorrupt) {
  Installer s;
  WriteFile(s.exe, kExe);
  TUnpackOutcome o = s.Run();
  EXPECT_EQ(o.Result, TUnpackResult::FatalBox);
  EXPECT_EQ(o.Message,
            "Setup Assistant determined that either the \"" + s.exe +
                "\" file is corrupt (bad .exe image) or the Script file controlling the "
                "installation process was not found. Please obtain another copy of the original "
                "installation kit.\r\n\r\nApplication terminated.");
  EXPECT_TRUE(FolderNames(s.temp).empty());
}

TEST(Package, BareExecutableWithoutPictureNamesDefaultBmp) {
  Installer s;
  WriteFile(s.exe, kExe);
  // With a script present the first check passes, so the run gets as far as the picture and the
  // message names default.bmp instead of the script.
  WriteFile(s.dir / "setup.inf", "[Setup]\r\nRoot=C:\\X\r\n");
  TUnpackOutcome o = s.Run();
  EXPECT_EQ(o.Result, TUnpackResult::FatalBox);
  EXPECT_EQ(o.Message, "Setup Assistant determined that the \"" + s.dir / "default.bmp" +
                           "\" file is missing or corrupted. Please obtain another copy of the "
                           "original installation kit.\r\n\r\nApplication terminated.");
}

TEST(Package, BareExecutableRunsFromFilesBeside) {
  Installer s;
  WriteFile(s.exe, kExe);
  WriteFile(s.dir / "setup.inf", "[Setup]\r\nRoot=C:\\X\r\n");
  WriteFile(s.dir / "default.bmp", MakeBitmapFile(5, 7));
  TUnpackOutcome o = s.Run();
  ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
  EXPECT_FALSE(o.Packaged);
  // Width and height differ, so a mix-up of the two would show.
  EXPECT_EQ(o.Picture.Width(), 5);
  EXPECT_EQ(o.Picture.Height(), 7);
  // No package: no folder made, and no path into one.
  EXPECT_EQ(o.UnpackFolder, "");
  EXPECT_TRUE(FolderNames(s.temp).empty());
  EXPECT_EQ(ScriptPath(s.dir.path(), o.UnpackFolder), s.dir / "setup.inf");
  EXPECT_EQ(CabinetPath(s.dir.path(), o.UnpackFolder), s.dir / "data.cab");
}

TEST(Package, NegativeOffsetSkipsTheScriptCheck) {
  Installer s;
  std::string exe = kExe;
  // Overwrites the first trailer field, the payload offset, with -1. Like 0 it means no package,
  // but it also leaves out the check that setup.inf exists.
  SetBytes(exe, exe.size() - 20, Le32(uint32_t(-1)));
  WriteFile(s.exe, exe);
  EXPECT_EQ(s.Run().Result, TUnpackResult::FatalBox);  // only default.bmp is missing
  EXPECT_NE(s.Run().Message.find("default.bmp"), std::string::npos);
  WriteFile(s.dir / "default.bmp", MakeBitmapFile(2, 2));
  // Still no setup.inf in the folder: for a negative offset the picture alone is enough to be
  // Ready.
  EXPECT_EQ(s.Run().Result, TUnpackResult::Ready);
}

TEST(Package, PackagedUnpacksScriptAndCabinetAndDecodesPicture) {
  // The last trailer field may hold any value: 0, all bits set and a mixed pattern must all unpack
  // in the same way.
  for (uint32_t reserved : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    Installer s;
    const std::string cab = "MSCF" + std::string(300, 'c');
    WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(164, 314), "S", cab, reserved));
    TUnpackOutcome o = s.Run();
    ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
    EXPECT_TRUE(o.Packaged);
    EXPECT_EQ(o.Picture.Width(), 164);
    EXPECT_EQ(o.Picture.Height(), 314);
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\setup.inf"), "S");  // a 1-byte script
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\data.cab"), cab);
    // The picture is decoded in memory and handed over in the outcome, so only the script and the
    // cabinet are written to the folder.
    EXPECT_EQ(FolderNames(o.UnpackFolder), (std::vector<std::string>{"data.cab", "setup.inf"}));
  }
}

// The script and the cabinet are copied out by chunks: every byte lands in its
// place whatever the sizes, on either side of a chunk's end.
TEST(Package, SectionsOfEverySizeAreCopiedOutByteForByte) {
  auto pattern = [](size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 4099 + seed) % 251);
    return bytes;
  };
  for (const size_t size : {size_t(262143), size_t(262144), size_t(262145), size_t(1048576 + 3),
                            size_t(3 * 262144 + 77)}) {
    SCOPED_TRACE(size);
    Installer s;
    const std::string script = pattern(size / 3 + 1, 1), cab = "MSCF" + pattern(size - 4, 2);
    WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(4, 4), script, cab));
    const TUnpackOutcome o = s.Run();
    ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
    EXPECT_TRUE(ReadFile(o.UnpackFolder + "\\setup.inf") == script);
    EXPECT_TRUE(ReadFile(o.UnpackFolder + "\\data.cab") == cab);
  }
}

TEST(Package, DamagedSizesAreCorruptAndWriteNothing) {
  const std::string bmp = MakeBitmapFile(3, 3);
  struct Case {
    const char* what;
    uint32_t bitmap, script, cabinet;
  } cases[] = {
      {"empty picture", 0, 1, 1},
      {"empty script", uint32_t(bmp.size()), 0, 1},
      {"empty cabinet", uint32_t(bmp.size()), 1, 0},
      {"cabinet past the end", uint32_t(bmp.size()), 1, 5000},
      {"huge script", uint32_t(bmp.size()), 0xFFFFFFF0u, 1},
  };
  for (const Case& c : cases) {
    Installer s;
    // The payload starts at 4116, the size of kExe, and its real sections are the picture, one
    // script byte and one cabinet byte; only the sizes in the trailer are wrong. In the huge
    // script case a 32-bit sum of the sizes would wrap: 0xFFFFFFF0 + 1 is 15 short of 2^32, so the
    // total would come out 15 less than the picture alone and seem to fit. The sum needs 64 bits.
    std::string file = kExe + bmp + "S" + "C" + Le32(kExe.size()) + Le32(c.bitmap) +
                       Le32(c.script) + Le32(c.cabinet) + Le32(0);
    WriteFile(s.exe, file);
    TUnpackOutcome o = s.Run();
    EXPECT_EQ(o.Result, TUnpackResult::FatalBox) << c.what;
    EXPECT_NE(o.Message.find("is corrupt (bad .exe image)"), std::string::npos) << c.what;
    EXPECT_TRUE(FolderNames(s.temp).empty()) << c.what;
  }
}

// A signed setup reads its package up to its certificate table; a security
// directory that names no sound table is a damaged package, and nothing after
// the table is ever read as one.
TEST(Package, SignedPackagesAreReadUpToTheirCertificateTable) {
  const std::string cab = "MSCF" + std::string(300, 'c');
  // Builds the whole package on whatever program bytes it is given, so the same picture, script
  // and cabinet are used in each signed layout.
  auto pack = [&](const std::string& program) {
    return MakePackage(program, MakeBitmapFile(4, 4), "S", cab);
  };
  for (const SignedCase& c : SecurityDirectoryCases(pack, PackageTrailer::kSize)) {
    SCOPED_TRACE(c.What);
    Installer s;
    WriteFile(s.exe, c.Bytes);
    TUnpackOutcome o = s.Run();
    if (c.Reads) {
      ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
      EXPECT_TRUE(o.Packaged);
      EXPECT_EQ(o.Picture.Width(), 4);
      EXPECT_EQ(ReadFile(o.UnpackFolder + "\\setup.inf"), "S");
      EXPECT_EQ(ReadFile(o.UnpackFolder + "\\data.cab"), cab);
    } else {
      // A bad security directory must end in the same corrupt-file message as bad sizes do, and
      // before the unpack folder is made.
      EXPECT_EQ(o.Result, TUnpackResult::FatalBox);
      EXPECT_NE(o.Message.find("is corrupt (bad .exe image)"), std::string::npos) << o.Message;
      EXPECT_TRUE(FolderNames(s.temp).empty());
    }
  }
}

// A signature vouches for what the file carries. A signed setup.exe without a
// package never takes setup.inf, data.cab or default.bmp from beside itself,
// whatever lies there: it is refused as a damaged package that says why. A
// signed package with the same files beside it unpacks what it carries.
TEST(Package, ASignedSetupWithoutAPackageReadsNothingBesideItself) {
  const std::string bare = MiniProgram();  // its last 20 bytes are zeros: no package
  std::string negative = bare;
  // An offset of -1 skips the script check in an unsigned setup. The signed case made from this
  // shows that it does not skip the refusal of a signed file without a package.
  SetBytes(negative, negative.size() - 20, Le32(uint32_t(-1)));
  const std::string packaged = MakePackage(bare, MakeBitmapFile(4, 4), "carried", "MSCFcarried");
  const struct {
    const char* what;
    std::string file;
    bool filesBeside;
    bool ready;
  } cases[] = {
      {"signed bare, files beside", Signed(bare, TPeForm::Pe32, 4), true, false},
      {"signed bare, nothing beside", Signed(bare, TPeForm::Pe32, 4), false, false},
      {"signed, offset below 0, files beside", Signed(negative, TPeForm::Pe32, 4), true, false},
      {"signed PE32+ bare, files beside", Signed(MiniProgram(TPeForm::Pe32Plus), TPeForm::Pe32Plus),
       true, false},
      {"signed package, files beside", Signed(packaged, TPeForm::Pe32, 3), true, true},
      {"unsigned bare, files beside", bare, true, true},
  };
  // The last case is the control: the same bare bytes with the same files beside them, but
  // unsigned, must be Ready. So it is the signature that turns the bare file into a refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installer s;
    WriteFile(s.exe, c.file);
    if (c.filesBeside) {
      WriteFile(s.dir / "setup.inf", "[Setup]\r\nRoot=C:\\Planted\r\n");
      WriteFile(s.dir / "data.cab", "MSCFplanted");
      // Nine pixels wide against the four of the carried picture, so the width alone tells which
      // of the two was used.
      WriteFile(s.dir / "default.bmp", MakeBitmapFile(9, 9));
    }
    TUnpackOutcome o = s.Run();
    if (!c.ready) {
      EXPECT_EQ(o.Result, TUnpackResult::FatalBox);
      // The whole text is compared, with or without files beside the executable, so their presence
      // cannot change what is reported.
      EXPECT_EQ(o.Message, "Setup Assistant determined that the \"" + s.exe +
                               "\" file is signed but carries no installation package. A signed "
                               "Setup installs only what it carries. Please obtain another copy of "
                               "the original installation kit.\r\n\r\nApplication terminated.");
      EXPECT_EQ(o.Picture.Handle(), nullptr);
      EXPECT_EQ(o.UnpackFolder, "");
      EXPECT_TRUE(FolderNames(s.temp).empty());
      continue;
    }
    ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
    // Only two cases get this far, the signed package and the unsigned bare file, so differing
    // from bare stands for both signed and packaged.
    EXPECT_EQ(o.Signed, c.file != bare);
    EXPECT_EQ(o.Packaged, c.file != bare);
    if (o.Packaged) {
      // What it carries, never the picture beside it.
      EXPECT_EQ(o.Picture.Width(), 4);
      EXPECT_EQ(ReadFile(o.UnpackFolder + "\\setup.inf"), "carried");
      EXPECT_EQ(ReadFile(o.UnpackFolder + "\\data.cab"), "MSCFcarried");
    } else {
      EXPECT_EQ(o.Picture.Width(), 9);
    }
    DeleteUnpackFolder(o.UnpackFolder);
  }
}

TEST(Package, PictureThatIsNotABitmapIsReportedBeforeAnythingIsWritten) {
  Installer s;
  std::string bad = MakeBitmapFile(3, 3);
  // Breaks the "BM" mark but leaves the length as it was, so the section sizes still fit. The run
  // therefore passes the corrupt-file check and fails on the picture itself, with ErrorReport
  // instead of FatalBox.
  bad[0] = 'X';
  WriteFile(s.exe, MakePackage(kExe, bad, "S", "C"));
  TUnpackOutcome o = s.Run();
  EXPECT_EQ(o.Result, TUnpackResult::ErrorReport);
  EXPECT_EQ(o.Message, "The setup picture is not a valid Windows bitmap.");
  EXPECT_TRUE(FolderNames(s.temp).empty());
}

// A temporary folder the setup cannot make its folder in ends the unpacking
// with a report that names it; nothing is made in its place.
TEST(Package, NoFolderToUnpackIntoGivesAClearReport) {
  Installer s;
  WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(3, 3), "S", "C"));
  RemoveAll(s.temp);
  // A plain file now holds the name of the temporary folder, so no folder can be made inside it.
  // It must survive with its text, as checked at the end.
  WriteFile(s.temp, "a file where the folder should be");
  TUnpackOutcome o = s.Run();
  EXPECT_EQ(o.Result, TUnpackResult::ErrorReport);
  // Only the start of the message is compared; what follows the colon is left open.
  EXPECT_EQ(o.Message.rfind("Cannot create a folder to unpack into in \"" + s.temp + "\": ", 0), 0u)
      << o.Message;
  EXPECT_EQ(o.UnpackFolder, "");
  EXPECT_EQ(ReadFile(s.temp), "a file where the folder should be");
}

// A package installs what it carries, whatever lies beside it; a bare setup
// takes the files beside it, never ones in the current folder.
TEST(Package, APackageTakesItsOwnFilesABareSetupThoseBesideIt) {
  TempDir app, unpack;
  EXPECT_EQ(ScriptPath(app.path(), ""), app / "setup.inf");
  EXPECT_EQ(CabinetPath(app.path(), ""), app / "data.cab");
  for (bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "files beside" : "nothing beside");
    if (beside) WriteFile(app / "setup.inf", "[Setup]"), WriteFile(app / "data.cab", "x");
    EXPECT_EQ(ScriptPath(app.path(), unpack.path()), unpack.path() + "setup.inf");
    EXPECT_EQ(CabinetPath(app.path(), DelSlash(unpack.path())), unpack.path() + "data.cab");
  }
}

TEST(Bitmap, ValidationTable) {
  // Each bad copy differs from this good one in a single respect, apart from the bare "BM", which
  // has the mark but no headers. The patched offsets are those of the bitmap file format: 10 is
  // where the pixels start, 18 the width and 28 the bits per pixel.
  std::string good = MakeBitmapFile(4, 2);
  EXPECT_TRUE(IsWindowsBitmap({good.begin(), good.end()}));
  std::string truncated = good.substr(0, good.size() - 1);
  std::string zeroWidth = good;
  SetBytes(zeroWidth, 18, Le32(0));
  std::string badBits = good;
  badBits[28] = 7;
  std::string offsetPastEnd = good;
  SetBytes(offsetPastEnd, 10, Le32(100000));
  for (const std::string& bad : {std::string("BM"), truncated, zeroWidth, badBits, offsetPastEnd}) {
    EXPECT_FALSE(IsWindowsBitmap({bad.begin(), bad.end()}));
    // The check and the decoder must agree: what IsWindowsBitmap refuses, DecodeBitmap has to
    // throw on and not return an empty picture.
    EXPECT_THROW(DecodeBitmap({bad.begin(), bad.end()}), EPackageError);
  }
}

TEST(Bitmap, SizeAndCompressionLimits) {
  // A 1-pixel-high 24-bit picture of the given width, with its pixel bytes.
  auto wide = [](int width) { return MakeBitmapFile(width, 1); };
  std::string rle8 = MakeBitmapFile(4, 2);
  // Braces make a string of two bytes, 08 00, which is the 16-bit field in little-endian order.
  // Parentheses would make eight zero bytes and overwrite the fields after it.
  SetBytes(rle8, 28, std::string{8, 0});  // 8 bits a pixel
  SetBytes(rle8, 30, Le32(BI_RLE8));
  SetBytes(rle8, 34, Le32(4));  // compressed bytes
  // A count of 0 would mean a full palette of 256 entries at 8 bits. With one entry the pixels can
  // start at 14 + 40 + 4 = 58, after the file header, the info header and that entry.
  SetBytes(rle8, 46, Le32(1));  // one palette entry
  SetBytes(rle8, 10, Le32(58));  // pixels right after it
  std::string rle4With8Bits = rle8;
  // Only the compression changes, so the refusal comes from pairing RLE4 with 8 bits; RLE4 needs 4
  // bits a pixel, as RLE8 needs 8.
  SetBytes(rle4With8Bits, 30, Le32(BI_RLE4));
  std::string rle8With24Bits = MakeBitmapFile(4, 2);
  SetBytes(rle8With24Bits, 30, Le32(BI_RLE8));
  SetBytes(rle8With24Bits, 34, Le32(4));
  std::string rle4With1Bit = rle8;
  SetBytes(rle4With1Bit, 28, std::string{1, 0});
  SetBytes(rle4With1Bit, 30, Le32(BI_RLE4));
  std::string tall = MakeBitmapFile(1, 1);
  SetBytes(tall, 22, Le32(8193));
  std::string tallTopDown = MakeBitmapFile(1, 1);
  // A negative height marks a bitmap stored from the top row down. The limit has to apply to its
  // size without the sign, or -8193 would pass as being below 8192.
  SetBytes(tallTopDown, 22, Le32(uint32_t(-8193)));
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"8192 wide", wide(8192), true},
      {"8193 wide", wide(8193), false},
      {"8193 high (claimed)", tall, false},
      {"8193 high top-down", tallTopDown, false},
      {"RLE8 at 8 bits", rle8, true},
      {"RLE4 at 8 bits", rle4With8Bits, false},
      {"RLE8 at 24 bits", rle8With24Bits, false},
      {"RLE4 at 1 bit", rle4With1Bit, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWindowsBitmap({c.bytes.begin(), c.bytes.end()}), c.valid) << c.what;
}

TEST(PackageTrailer, PictureAndScriptSectionsHaveALimitTheCabinetHasNot) {
  const uint64_t room = uint64_t(1) << 31;
  // 64 MiB, or 67108864 bytes, for the picture and for the script, each on its own: both may be
  // exactly that large in one package, and one byte more in either is refused. The cabinet is
  // bound only by the room in the file: 0x7F000000 is 2130706432, still below the 2147483648 given
  // here.
  const uint32_t limit = 64u << 20;
  struct Case {
    uint32_t bitmap, script, cabinet;
    bool fits;
  } cases[] = {
      {limit, limit, 1, true},        {limit + 1, 1, 1, false},
      {1, limit + 1, 1, false},       {1, 1, 0x7F000000u, true},
      {0xFFFFFFFFu, 1, 1, false},     {1, 0xFFFFFFFFu, 1, false},
  };
  for (const Case& c : cases) {
    PackageTrailer setup{4096, c.bitmap, c.script, c.cabinet, 0};
    EXPECT_EQ(SectionsFit(setup, room), c.fits) << c.bitmap << " " << c.script << " " << c.cabinet;
    RemovalTrailer removal{4096, c.bitmap, c.script, 0};
    // A removal trailer has no cabinet, and the room is ample, so the two section limits alone
    // decide. Sizes must be compared as unsigned: 0xFFFFFFFF read as signed would be -1 and pass.
    EXPECT_EQ(SectionsFit(removal, room), c.bitmap <= limit && c.script <= limit);
  }
}

// Whatever others put in the temporary folder (a folder at the name earlier
// setups unpacked into, planted files, one held open so that it cannot be
// deleted, a plain file, a link to a victim, a folder of the unpack folders'
// prefix) is never cleared, entered or deleted: the package's files go into a
// new folder of this run's own, and only that folder goes afterwards.
TEST(Package, WhatOthersLeftInTheTemporaryFolderStaysUntouched) {
  enum Planted { Folder, HeldFile, File, Link, SamePrefix };
  for (Planted planted : {Folder, HeldFile, File, Link, SamePrefix}) {
    SCOPED_TRACE(planted);
    Installer s;
    const std::string fixed = s.temp + "\\TMP2486";
    MakeFolder(s.dir / "victim");
    WriteFile(s.dir / "victim\\setup.inf", "victim's own");
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (planted) {
      case Folder:
      case HeldFile:
        MakeFolder(fixed);
        MakeFolder(fixed + "\\sub");
        WriteFile(fixed + "\\setup.inf", "planted");
        WriteFile(fixed + "\\sub\\data.cab", "planted");
        // The sharing flags still let others read the file, so its text can be checked below while
        // the handle is open.
        if (planted == HeldFile) {
          // Open without FILE_SHARE_DELETE: nobody can delete it meanwhile.
          held =
              CreateFileA((fixed + "\\setup.inf").c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
          ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        break;
      case File:
        WriteFile(fixed, "planted");
        break;
      case Link:
        ASSERT_TRUE(MakeFolderLink(fixed, s.dir / "victim"));
        break;
      case SamePrefix:
        // The bare prefix with nothing after it: a cleanup that went by prefix instead of by the
        // exact folder of this run would take it away.
        MakeFolder(s.temp + "\\QuorvelSetup-");
        WriteFile(s.temp + "\\QuorvelSetup-\\setup.inf", "planted");
        break;
    }
    // Taken after planting and before the run, so the comparison after DeleteUnpackFolder shows
    // both that the run's own folder is gone and that nothing else was added or removed.
    const std::vector<std::string> before = FolderNames(s.temp);
    WriteFile(s.exe, MakePackage(kExe, MakeBitmapFile(3, 3), "new", "cab"));
    TUnpackOutcome o = s.Run();
    ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
    EXPECT_FALSE(IsLink(o.UnpackFolder));
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\setup.inf"), "new");
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\data.cab"), "cab");
    DeleteUnpackFolder(o.UnpackFolder);
    EXPECT_EQ(FolderNames(s.temp), before);
    // In the link case, writing or deleting through the link would have changed this folder. Both
    // the text and the list of names are checked, since an added data.cab would leave setup.inf as
    // it was.
    EXPECT_EQ(ReadFile(s.dir / "victim\\setup.inf"), "victim's own");
    EXPECT_EQ(FolderNames(s.dir / "victim"), std::vector<std::string>{"setup.inf"});
    switch (planted) {
      case Folder:
      case HeldFile:
        EXPECT_EQ(ReadFile(fixed + "\\setup.inf"), "planted");
        EXPECT_EQ(ReadFile(fixed + "\\sub\\data.cab"), "planted");
        break;
      case File:
        EXPECT_EQ(ReadFile(fixed), "planted");
        break;
      case Link:
        EXPECT_TRUE(IsLink(fixed));
        break;
      case SamePrefix:
        EXPECT_EQ(ReadFile(s.temp + "\\QuorvelSetup-\\setup.inf"), "planted");
        break;
    }
    // Closed inside the loop, before s goes out of scope, because the file and the folders above
    // it cannot be deleted while the handle is open.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
}

// The run reads its package from the one handle it holds, never from the name
// again: another package put at the name before the read, between the read and
// the copy into the unpack folder, or after it is never unpacked. (The file is
// held here as a running program's file is on Windows, where it may be renamed;
// the program's own handle forbids even that, see own_file_test.)
TEST(Package, TheHeldFileIsUnpackedWhateverIsPutAtItsName) {
  const std::string original = MakePackage(kExe, MakeBitmapFile(3, 3), "own script", "own cab");
  const std::string other =
      MakePackage(kExe, MakeBitmapFile(9, 9), "[Setup]\r\nRoot=C:\\evilroot\r\n", "other cab");
  for (TUnpackStage stage :
       {TUnpackStage::BeforeRead, TUnpackStage::AfterRead, TUnpackStage::AfterCopy}) {
    SCOPED_TRACE(static_cast<int>(stage));
    Installer s;
    WriteFile(s.exe, original);
    THeldFile held{CreateFileA(s.exe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr),
                   s.exe};
    ASSERT_NE(held.Handle, INVALID_HANDLE_VALUE);
    int swaps = 0;
    UnpackStageHook = [&](TUnpackStage at) {
      if (at != stage) return;
      ASSERT_TRUE(MoveFileA(s.exe.c_str(), (s.exe + ".old").c_str())) << GetLastError();
      WriteFile(s.exe, other);
      ++swaps;
    };
    TUnpackOutcome o = UnpackPackage(held, s.dir.path(), s.temp);
    UnpackStageHook = nullptr;
    CloseHandle(held.Handle);
    EXPECT_EQ(swaps, 1);
    ASSERT_EQ(o.Result, TUnpackResult::Ready) << o.Message;
    EXPECT_EQ(o.Picture.Width(), 3);
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\setup.inf"), "own script");
    EXPECT_EQ(ReadFile(o.UnpackFolder + "\\data.cab"), "own cab");
    EXPECT_EQ(ReadFile(s.exe), other);
    DeleteUnpackFolder(o.UnpackFolder);
  }
}
