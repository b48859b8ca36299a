#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ITools.h"
#include "TextFormat.h"
#include "Scripts.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

TEST(PathTexts, AddSlashAndDelSlashLookOnlyAtTheLastCharacter) {
  EXPECT_EQ(AddSlash("C:\\Temp"), "C:\\Temp\\");
  EXPECT_EQ(AddSlash("C:\\Temp\\"), "C:\\Temp\\");
  // Only one character is looked at: a doubled slash is neither reduced here nor removed whole by
  // DelSlash below.
  EXPECT_EQ(AddSlash("C:\\Temp\\\\"), "C:\\Temp\\\\");
  EXPECT_EQ(AddSlash(""), "");
  EXPECT_EQ(DelSlash("C:\\"), "C:");
  EXPECT_EQ(DelSlash("C:\\Temp\\\\"), "C:\\Temp\\");
  EXPECT_EQ(DelSlash("C:\\Temp"), "C:\\Temp");
  EXPECT_EQ(DelSlash(""), "");
}

TEST(PathTexts, AppPathAndWindowsPath) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string app = AppPath();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '\\');
  // Found at position 0, so the folder is a prefix of the program's own path; the next check finds
  // no further backslash, so it is the whole folder and not just a parent.
  EXPECT_EQ(std::string(exe).rfind(app, 0), 0u);
  EXPECT_EQ(std::string(exe).find('\\', app.size()), std::string::npos);

  std::string win = WindowsPath();
  ASSERT_FALSE(win.empty());
  EXPECT_NE(win.back(), '\\');
  EXPECT_TRUE(IsFolder(win));
}

TEST(PathTexts, MacrosAreWholeTextAndCaseSensitive) {
  std::string pf = CurrentVersionValue("ProgramFilesDir");
  ASSERT_FALSE(pf.empty());
  // ExpandPathMacro ends its answer with a slash whether or not a macro matched, while
  // ExpandProgramFilesMacro below adds none and leaves "<win>" as it is.
  EXPECT_EQ(ExpandPathMacro("<pf>"), AddSlash(pf));
  EXPECT_EQ(ExpandPathMacro("<pf>").back(), '\\');
  EXPECT_EQ(ExpandPathMacro("<win>"), WindowsPath() + "\\");
  EXPECT_EQ(ExpandPathMacro("D:\\Apps"), "D:\\Apps\\");
  EXPECT_EQ(ExpandPathMacro("<PF>"), "<PF>\\");
  // A macro followed by more text is not replaced; it only gets the slash.
  EXPECT_EQ(ExpandPathMacro("<pf>\\Sub"), "<pf>\\Sub\\");
  EXPECT_EQ(ExpandProgramFilesMacro("<pf>"), pf);
  EXPECT_EQ(ExpandProgramFilesMacro("<win>"), "<win>");
  EXPECT_EQ(ExpandProgramFilesMacro("D:\\Apps"), "D:\\Apps");
  EXPECT_EQ(CurrentVersionValue("NoSuchValueHere"), "");
}

// A step is left only above its limit, and there is none for MB: 1024 is still bytes, 1025 / 1024
// gives 1 kB, and 1073741824 is still 1048576 kB. Negative sizes land in the GB step, where
// division drops the fraction towards zero, so -1 becomes "0 GB".
TEST(PathTexts, SizeToStrSteps) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0 B"},           {1024, "1024 B"},          {1025, "1 kB"},
      {2047, "1 kB"},       {1048576, "1024 kB"},      {1073741824, "1048576 kB"},
      {1073741825, "1 GB"}, {2147483647, "1 GB"},      {-1, "0 GB"},
      {INT32_MIN, "-2 GB"}, {-1073741824, "-1 GB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(SizeToStr(bytes), text) << bytes;
}

// Texts formatted in one pass when they fit the first buffer, in two otherwise:
// lengths around the buffer's end, and the empty text.
TEST(PathTexts, FormatKeepsEveryCharacterAroundTheFirstBuffersEnd) {
  // "Erasing " adds 8 characters, so 502 to 505 give texts of 510 to 513, on both sides of 512
  // bytes with and without the closing null.
  for (size_t length : {0u, 1u, 502u, 503u, 504u, 505u, 1500u}) {
    const std::string path(length, 'p');
    const std::string text = Format("Erasing %s", path.c_str());
    EXPECT_EQ(text, "Erasing " + path) << length;
    EXPECT_EQ(text.size(), length + 8) << length;
  }
  EXPECT_EQ(Format("%s", ""), "");
  EXPECT_EQ(Format("%d of %d", 3, 12), "3 of 12");
}

// The formatter writes what the C library writes for each directive the fixed
// texts use, with their flags, widths, precisions and lengths, at the edges of
// each length's range.
TEST(PathTexts, FormatWritesWhatTheCLibraryWrites) {
  const auto same = [](const char* pattern, auto... args) {
    char expected[256];
    std::snprintf(expected, sizeof expected, pattern, args...);
    EXPECT_EQ(Format(pattern, args...), expected) << pattern;
  };
  same("%s and %s", "a path", "");
  same("%d %d %d %d %i", 0, -1, INT_MIN, INT_MAX, 42);
  same("%u %u %u", 0u, 4294967295u, -1);
  same("%llu %llu %llu", 0ull, 18446744073709551615ull, 1234567890123ull);
  same("%lld %lld", static_cast<long long>(INT64_MIN), static_cast<long long>(INT64_MAX));
  same("%02X %02X %02X %X %x", 0xAu, 0xFFu, 0x1FFu, 255, 0xBEEFu);
  same("%08lX %08X %04X", 0xDEADBEEFul, 0x1234u, 0xBEEFu);
  same("%016llx %016llx", 0x0123456789ABCDEFull, 0ull);
  same("%02u%02u %04u", 5u, 12u, 2024u);
  same("[%5d|%-5d|%05d|%5u|%-3s|%4s]", 42, 42, -42, 7u, "ab", "cd");
  same("[%.3d|%.0d|%.2s|%8.3d]", 7, 0, "abc", -5);
  same("%hhu %hu %hd %lu %zu", 257, 65537, 40000, 4294967295ul, static_cast<size_t>(-1));
  same("%c%c %d%%", 'o', 'k', 50);
  same("%s", "100% of it, and %d inside an argument");
}

// Like snprintf, FormatTo cuts the text at the buffer's end and says how long
// the whole text is; a buffer of no bytes is not written.
TEST(PathTexts, FormatToCutsAtTheBuffersEndAndTellsTheWholeLength) {
  char buffer[8];
  EXPECT_EQ(FormatTo(buffer, sizeof buffer, "%s-%u", "abcdef", 123u), 10u);
  EXPECT_STREQ(buffer, "abcdef-");
  EXPECT_EQ(FormatTo(buffer, sizeof buffer, "%04X", 0xBEEFu), 4u);
  EXPECT_STREQ(buffer, "BEEF");
  buffer[0] = 'x';
  EXPECT_EQ(FormatTo(buffer, 0, "%d", 12345), 5u);
  EXPECT_EQ(buffer[0], 'x');
  // A directive no fixed text uses is shown as it stands, and takes no argument.
  EXPECT_EQ(Format("%f, %p and %d", 7), "%f, %p and 7");
}

TEST(PathTexts, DriveIndex) {
  EXPECT_EQ(DriveIndex("c:\\x"), 3);
  EXPECT_EQ(DriveIndex("C:\\x"), 3);
  EXPECT_EQ(DriveIndex("a"), 1);
  EXPECT_EQ(DriveIndex("Z:"), 26);
  // The letter's code less 96, kept to 8 bits, with no check that it is a letter: a backslash is
  // 92, so -4 wraps to 252.
  EXPECT_EQ(DriveIndex("\\\\server"), static_cast<uint8_t>('\\' - 96));
  EXPECT_EQ(DriveIndex(""), 0);
}

TEST(Registry, RegReadTypedMatchesTypesAndLeavesOutputOnFailure) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QuorvelTests", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto setString = [&](const char* name, DWORD type, const char* text) {
    // The length includes the closing null, as the registry expects for string types; the reads
    // below must return the text without it.
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text) + 1));
  };
  setString("sz", REG_SZ, "hello");
  setString("expand", REG_EXPAND_SZ, "%SystemRoot%\\x");
  setString("empty", REG_SZ, "");
  DWORD number = 7;
  RegSetValueExA(key, "dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);

  std::string out = "untouched";
  EXPECT_TRUE(RegReadString(key, "sz", out));
  EXPECT_EQ(out, "hello");
  EXPECT_TRUE(RegReadString(key, "expand", out));
  EXPECT_EQ(out, "%SystemRoot%\\x");  // not expanded
  EXPECT_TRUE(RegReadString(key, "empty", out));
  EXPECT_EQ(out, "");
  // Set again because the empty value just read has cleared it; otherwise a failed read that
  // emptied the output would pass unnoticed.
  out = "untouched";
  EXPECT_FALSE(RegReadString(key, "dword", out));
  EXPECT_EQ(out, "untouched");
  EXPECT_FALSE(RegReadString(key, "missing", out));
  EXPECT_EQ(out, "untouched");
  // The value exists but is of neither accepted type, so it fails just as a missing one does.
  EXPECT_FALSE(RegReadTyped(key, "sz", out, REG_DWORD, REG_BINARY));
  EXPECT_EQ(out, "untouched");

  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuorvelTests");
}

TEST(SpecialFolders, FileSystemFoldersHaveAPathOthersNone) {
  for (const char* name : {"Recent", "Programs", "Desktop", "DesktopDir", "Personal"}) {
    std::string path = SpecialFolderPath(name);
    EXPECT_FALSE(path.empty()) << name;
  }
  // Virtual folders have no path on disk, and "recent" shows that names are matched by case.
  for (const char* name : {"Recycled", "Control", "MyComputer", "Printers", "recent", "Nope", ""})
    EXPECT_EQ(SpecialFolderPath(name), "") << name;
}

TEST(MakeDirsTest, CreatesEveryMissingParent) {
  TempDir dir;
  const std::string deep = dir / "a\\b\\c";
  EXPECT_TRUE(MakeDirs(deep + "\\"));
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_TRUE(MakeDirs(deep));  // existing
  // A bare drive counts as already made, with or without its slash, but an empty path is a
  // failure.
  EXPECT_TRUE(MakeDirs("C:\\"));
  EXPECT_TRUE(MakeDirs("C:"));
  EXPECT_FALSE(MakeDirs(""));
  // A file in the way: the folder cannot be made.
  WriteFile(dir / "file", "x");
  EXPECT_FALSE(MakeDirs(dir / "file\\sub"));
  EXPECT_FALSE(IsFolder(dir / "file\\sub"));
}

TEST(MakeDirsTest, RelativeFoldersAreMadeInTheCurrentFolder) {
  TempDir dir;
  const CurrentFolderKeeper keep;
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  // One part (as Root=Apps gives it, with and without the slash), then two parts.
  const bool one = MakeDirs("Apps"), oneSlash = MakeDirs("Tools\\"), two = MakeDirs("Base\\Sub");
  // The results are kept until the old current folder is back; the checks then look under dir,
  // which shows where the relative folders really went.
  keep.Restore();
  EXPECT_TRUE(one);
  EXPECT_TRUE(IsFolder(dir / "Apps"));
  EXPECT_TRUE(oneSlash);
  EXPECT_TRUE(IsFolder(dir / "Tools"));
  EXPECT_TRUE(two);
  EXPECT_TRUE(IsFolder(dir / "Base\\Sub"));
}

TEST(PathTexts, PlainSubPathsStayInside) {
  // Doubled and closing slashes are accepted, and so are names that only resemble devices: COM10
  // and LPT0 fall outside COM1 to COM9 and LPT1 to LPT9.
  for (const char* ok : {"Quorvel", "Vendor\\Quorvel", "a.b", "My App", ".hidden", "a\\\\b", "x..y",
                         "Vendor\\Quorvel\\", "CONSOLE", "COM10", "LPT0", "con-x", "NULL.txt",
                         "x\\..y", "My App.lnk"})
    EXPECT_TRUE(IsPlainSubPath(ok)) << ok;
  // Each part is judged by itself. One ending in a dot or space is refused, since Windows drops
  // those characters and would open another name. Device names count in either case and with any
  // extension: "CON.tar.gz" is CON up to its first dot.
  for (const char* bad : {"", ".", "..", "...", ". ", ".. ", "a\\..", "..\\a", "a\\..\\b", "a/../b",
                          "\\Windows", "/etc", "C:\\", "C:x", "\\\\server\\share", "a\\.\\", " ", "\\",
                          "...\\x", "x.", "x ", "a\\b.\\c", "a\\b \\c", "CON", "con", "PRN", "AUX",
                          "NUL", "nul.txt", "CON.tar.gz", "COM1", "com9.log", "LPT1", "Lpt9", "a\\AUX\\b",
                          "Vendor\\NUL", "a\\lpt3.x"})
    EXPECT_FALSE(IsPlainSubPath(bad)) << bad;
}

struct FieldCase {
  const char* line;
  // Counted from 1; 0 and 10 lie outside the nine fields and give an empty text.
  int index;
  const char* field;
};

// A field counts only once a comma closes it, so "a,b,c" has no third field. Fields 7 to 9 are
// numbers, written back in decimal and "0" when absent: "007" gives 7 and "$10" is hexadecimal 16.
// The ninth keeps its low 16 bits, so 0x10041 gives 65 and -1 gives 65535. Text after a tenth
// comma empties even field 1.
const FieldCase kFieldCases[] = {
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 1, "App"},
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 2, "Runs it"},
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 3, "app.exe"},
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 4, ""},
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 6, "app.exe"},
    {"App,Runs it,app.exe,,,app.exe,0,1,0,", 9, "0"},
    {"a,b,c", 3, ""},
    {"a,b,c", 2, "b"},
    {"a,b,c,d,e,f,007,1,2,", 7, "7"},
    {"a,b,c,d,e,f,007,1,2,", 8, "1"},
    {"a,b,c,d,e,f,007,1,2,", 9, "2"},
    {"a,b,c,d,e,f,-5,$10,-1,", 7, "-5"},
    {"a,b,c,d,e,f,-5,$10,-1,", 8, "16"},
    {"a,b,c,d,e,f,-5,$10,-1,", 9, "65535"},
    {"a,b,c,d,e,f,1,2,0x10041,", 9, "65"},  // reduced to 16 bits
    {"a,b,c,d,e,f,1,2,3", 9, "0"},           // no comma after the ninth field
    {"a,b,c,d,e,f,1,2,3,trailing text", 9, "3"},
    {"a,b,c,d,e,f,1,2,3,,", 1, "a"},  // a tenth comma adds nothing
    {"a,b,c,d,e,f,1,2,3,,more", 1, ""},
    {"", 1, ""},
    {"", 6, ""},
    {"", 7, "0"},
    {"", 9, "0"},
    {"a,b,", 0, ""},
    {"a,b,", 10, ""},
    {" spaced , kept ,", 2, " kept "},
};

class ShortcutFields : public testing::TestWithParam<FieldCase> {};

TEST_P(ShortcutFields, GivesTheField) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(ShortcutField(c.line, c.index), c.field) << c.line << " #" << c.index;
}

INSTANTIATE_TEST_SUITE_P(Lines, ShortcutFields, testing::ValuesIn(kFieldCases));

// The numbers are converted whichever field is asked for, so a bad one also fails a request for
// field 1. An empty field closed by its comma is an error, unlike an absent one, and spaces around
// a digit are not trimmed.
TEST(ShortcutFieldErrors, ABadNumberFailsEveryRequestOnTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"a,b,c,d,e,f,,", "''"},          // empty field 7
      {"a,b,c,d,e,f,1,x y,", "'x y'"},  // field 8
      {"a,b,c,d,e,f,1,2,Ctrl,", "'Ctrl'"},
      {"a,b,c,d,e,f, 1 ,", "' 1 '"},
  };
  for (auto [line, quoted] : cases) {
    for (int index : {1, 7, 9}) {
      try {
        ShortcutField(line, index);
        // Reached only when nothing was thrown; it records the failure and lets the remaining
        // lines run.
        ADD_FAILURE() << line << " #" << index << ": no error";
      } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(quoted) + " is not a valid integer value");
      }
    }
  }
}

}  // namespace
