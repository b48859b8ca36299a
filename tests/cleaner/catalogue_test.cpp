/*
 * Checks the cleaner's tables and text rules by value, with no window and no file on disk. The
 * category table supplies the masks, the masks supply the hint texts, and the mask matcher and the
 * size functions are tried against tables of inputs and expected results. The hint texts are
 * globals that stay unset until BuildHints has run, so the hint test calls it first. The size
 * checks belong together: bytes become KB, KB become the text of a row, and that text is read back
 * as KB when freed space is counted.
 */
#include <gtest/gtest.h>

#include "catalogue.h"
#include "cleaning_run.h"
#include "file_mask.h"
#include "scanner.h"

using namespace cleaner;

namespace {

// The position in the table is the category's index, so moving a category changes the meaning of
// every index used with CategoryAt, CategoryMasks and the preset arrays. The mask counts 11 + 6 +
// 1 + 1 + 6 + 1 + 1 give the total of 27 checked after the loop.
TEST(Catalogue, SevenCategoriesInScanOrder) {
  struct Expect {
    const char *id, *name, *caption, *status;
    int masks;
    ScanRootKind root;
    bool hint;
  };
  const Expect table[] = {
      {"temp", "Temporary files", "Temporary files [secure]", "Begin scan for temporary files...",
       11, ScanRootKind::SelectedFolder, true},
      {"oldbackup", "Old backup files", "Old unneeded backup files [care]",
       "Begin scan for old backup files...", 6, ScanRootKind::SelectedFolder, true},
      {"oldfiles", "Old files", "Old unneeded files [secure]", "Begin scan for old files...", 1,
       ScanRootKind::SelectedFolder, true},
      {"startmenu", "StartMenu junk", "Clean StartMenu [secure]",
       "Begin scan for StartMenu unneeded files...", 1, ScanRootKind::RecentFolder, false},
      {"extrajunk", "Extra junk", "Clean disc of extra junk [secure + care]",
       "Begin scan for extra junk files...", 6, ScanRootKind::SelectedFolder, true},
      {"thumbnails", "Thumbnails", "All THUMBS.DB (thumbnails) files [care]",
       "Begin scan for \"thumbs.db\" (thumbnails) files...", 1, ScanRootKind::SelectedFolder, true},
      {"extspec", "Specified Extension", "All files matching specified extension [care]",
       "Begin scan for files matching Specified Extension...", 1, ScanRootKind::SelectedFolder,
       false},
  };
  int total = 0;
  for (int i = 0; i < kCategoryCount; ++i) {
    SCOPED_TRACE(i);
    const Category& c = CategoryAt(i);
    EXPECT_EQ(c.index, i);
    EXPECT_STREQ(c.identifier, table[i].id);
    EXPECT_STREQ(c.displayName, table[i].name);
    EXPECT_STREQ(c.caption, table[i].caption);
    EXPECT_STREQ(c.statusText, table[i].status);
    EXPECT_EQ(c.root, table[i].root);
    EXPECT_EQ(c.hasHint, table[i].hint);
    // The second argument plays the part of the user's extension setting. It yields the single
    // mask of the last category and adds nothing to the fixed lists of the others.
    total += static_cast<int>(CategoryMasks(i, "*.x").size());
    EXPECT_EQ(CategoryMasks(i, "*.x").size(), static_cast<size_t>(table[i].masks));
  }
  EXPECT_EQ(total, 27);
  EXPECT_STREQ(CategoryAt(1).description,
               "Old unneeded backup files includes all kind of backup files. ");
  // Seven is the first index past the end, so the lookup has to check its range instead of reading
  // beyond the table.
  EXPECT_THROW(CategoryAt(7), std::out_of_range);
}

TEST(Catalogue, MaskListsAndTheSpecifiedExtension) {
  // Order matters here as well as content, because the hint text lists the masks in this same
  // order.
  EXPECT_EQ(CategoryMasks(catTemp, ""),
            (std::vector<std::string>{"~*.*", "*.~*", "*.?~?", "*.$??", "*.$$$", "*.aps", "*.ilk",
                                      "*.pch", "*.rws", "*.sbr", "*.tmp"}));
  EXPECT_EQ(CategoryMasks(catOldBackup, ""),
            (std::vector<std::string>{"*.bak", "backup*.wbk", "*.bk?", "*.b#?", "*.s#?", "*.chk"}));
  EXPECT_EQ(
      CategoryMasks(catExtraJunk, ""),
      (std::vector<std::string>{"*.dmp", "*.dsm", "*.fts", "*.gid", "finder.dat", "checklist.ms"}));
  // A category with a fixed mask ignores the setting passed to it.
  EXPECT_EQ(CategoryMasks(catStartMenu, "*.x"), std::vector<std::string>{"*.lnk"});
  // The seventh mask is the setting, verbatim, even when empty.
  EXPECT_EQ(CategoryMasks(catExtSpec, " *.LOG"), std::vector<std::string>{" *.LOG"});
  EXPECT_EQ(CategoryMasks(catExtSpec, ""), std::vector<std::string>{""});
}

TEST(Catalogue, HintsListTheFixedMasksOnly) {
  BuildHints();
  EXPECT_EQ(TempHint,
            "Files of type: [~*.*], [*.~*], [*.?~?], [*.$??], [*.$$$], [*.aps], [*.ilk], "
            "[*.pch], [*.rws], [*.sbr], [*.tmp]");
  EXPECT_EQ(OldBackupHint,
            "Files of type: [*.bak], [backup*.wbk], [*.bk?], [*.b#?], [*.s#?], [*.chk]");
  EXPECT_EQ(OldFilesHint, "Files of type: [*.old]");
  EXPECT_EQ(ExtraJunkHint,
            "Files of type: [*.dmp], [*.dsm], [*.fts], [*.gid], [finder.dat], [checklist.ms]");
  EXPECT_EQ(ThumbnailsHint, "Files of type: [thumbs.db]");
}

TEST(Catalogue, Presets) {
  const Preset& d = PresetAt(presetDefault);
  EXPECT_STREQ(d.caption, "Set Default");
  // The array is in category order, so the three cleared boxes are old backups (1), thumbnails (5)
  // and the specified extension (6).
  EXPECT_EQ(d.checked, (std::array<bool, 7>{true, false, true, true, true, false, false}));
  EXPECT_STREQ(d.messageTitle, "Information");
  EXPECT_STREQ(d.messageText, "Default options for Quorvel set.");
  const Preset& a = PresetAt(presetAll);
  EXPECT_STREQ(a.caption, "Set All");
  EXPECT_EQ(a.checked, (std::array<bool, 7>{true, true, true, true, true, true, true}));
  EXPECT_STREQ(a.messageTitle, "Information");
  EXPECT_STREQ(a.messageText, "All options for Quorvel set.");
  const Preset& n = PresetAt(presetNone);
  EXPECT_STREQ(n.caption, "Set None");
  // Empty braces value-initialise the array, which makes all seven entries false.
  EXPECT_EQ(n.checked, (std::array<bool, 7>{}));
  EXPECT_STREQ(n.messageTitle, "Warning");
  EXPECT_STREQ(n.messageText, "No options for Quorvel set.");
}

TEST(FileMaskRules, PlainReading) {
  struct Case {
    const char *mask, *name;
    bool match;
  };
  // The rows mark the borders of each rule. A question mark needs exactly one character, so
  // "*.bk?" takes a.bk1 but not a.bk. "*.*" also takes a name without a dot, while "~*.*" insists
  // on one. A mask without wildcards must equal the whole name apart from case, and an empty mask
  // matches nothing.
  const Case cases[] = {
      {"~*.*", "~report.tmp", true},
      {"~*.*", "~report", false},
      {"~*.*", "a~b.c", false},
      {"*.~*", "file.~bak", true},
      {"*.~*", "file.bak", false},
      {"*.?~?", "a.b~c", true},
      {"*.?~?", "a.bc~", false},
      {"*.?~?", "a.b~", false},
      {"*.$??", "x.$ab", true},
      {"*.$$$", "x.$$$", true},
      {"*.tmp", "SETUP.TMP", true},
      {"*.tmp", "setup.tmpx", false},
      {"*.tmp", "tmp", false},
      {"*.tmp", ".tmp", true},
      {"backup*.wbk", "backup.wbk", true},
      {"backup*.wbk", "Backup Of X.WBK", true},
      {"backup*.wbk", "mybackup.wbk", false},
      {"*.bk?", "a.bk1", true},
      {"*.bk?", "a.bk", false},
      {"*.b#?", "a.b#1", true},
      {"thumbs.db", "Thumbs.db", true},
      {"thumbs.db", "thumbs.db.old", false},
      {"*.*", "noextension", true},
      {"*.*", ".log", true},
      {"log", "LOG", true},
      {"log", "a.log", false},
      {".log", ".log", true},
      {".log", "a.log", false},
      {"", "anything", false},
      {"*", "anything", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileMask(c.mask).Matches(c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(FileMaskRules, LowerCasesOnlyAToZ) {
  EXPECT_EQ(LowerAscii("C:\\Temp\\Setup.TMP"), "c:\\temp\\setup.tmp");
  EXPECT_EQ(LowerAscii("\xC9T\xC9"), "\xC9t\xC9");  // accented letters stay as they are
}

TEST(Sizes, KBAndSizeText) {
  struct Case {
    uint64_t bytes;
    int64_t kb;
    const char* text;
  };
  // KB round up and MB round down. 1025 bytes become 2 KB; 2098177 bytes are 2049 KB and one byte,
  // so 2050 KB, and 2050 / 1024 gives "2 MB". The text changes to MB above 1024 KB, not at it.
  const Case cases[] = {
      {0, 0, "0 KB"},
      {1, 1, "1 KB"},
      {1024, 1, "1 KB"},
      {1025, 2, "2 KB"},
      {1048576, 1024, "1024 KB"},
      {1048577, 1025, "1 MB"},
      {2098177, 2050, "2 MB"},
      {2147483648ull, 2097152, "2048 MB"},  // 2 GiB: beyond a signed 32-bit byte count
      {4294967297ull, 4194305, "4096 MB"},  // low 32 bits alone would read 1 byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeKB(c.bytes), c.kb) << c.bytes;
    EXPECT_EQ(SizeText(SizeKB(c.bytes)), c.text) << c.bytes;
  }
}

TEST(Sizes, SizeTextToKBAndFreedSpace) {
  // Reading the text back cannot recover what the MB rounding dropped: 1025 KB is shown as "1 MB"
  // and returns as 1024.
  EXPECT_EQ(SizeTextToKB("0 KB"), 0);
  EXPECT_EQ(SizeTextToKB("1024 KB"), 1024);
  EXPECT_EQ(SizeTextToKB("1 MB"), 1024);
  EXPECT_EQ(SizeTextToKB("3 MB"), 3072);
  EXPECT_EQ(FreedSpaceLine(0), "Freed hard disc space: 0 KB");
  EXPECT_EQ(FreedSpaceLine(1024), "Freed hard disc space: 1024 KB");
  EXPECT_EQ(FreedSpaceLine(1025), "Freed hard disc space: 1 MB");
  EXPECT_EQ(FreedSpaceLine(1500), "Freed hard disc space: 1 MB");
  EXPECT_EQ(FreedSpaceLine(2048), "Freed hard disc space: 2 MB");
}

TEST(Summary, SixNumbers) {
  TScanState s;
  EXPECT_EQ(SummaryText(s),
            "Objects found [Objects: 0, Size: 0 KB / 0 MB] / [Selected : 0, Size: 0 KB / 0 MB]");
  // The summary gives each size in both units, with MB cut down to whole numbers: 3000 / 1024 is 2
  // and 2047 / 1024 is 1.
  s.FoundCount = 3;
  s.FoundKB = 3000;
  s.SelectedCount = 2;
  s.SelectedKB = 2047;
  EXPECT_EQ(SummaryText(s),
            "Objects found [Objects: 3, Size: 3000 KB / 2 MB] / [Selected : 2, "
            "Size: 2047 KB / 1 MB]");
}

}  // namespace
