// Folder rows, path rules and the order of changes, against real folders.
#include <gtest/gtest.h>

#include "FolderCtrlsLogic.h"
#include "MBCSUtil.h"
#include "counting_list.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"

using testsupport::MakeFolder;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class KeepCurrentDirectory : public testing::Test {
 protected:
  testsupport::CurrentFolderKeeper keep_;
};

// Cases that hold only on a double-byte system code page: the other runs leave
// them out by name, and ctest runs them under a Japanese locale
// (folderctrls_tests_cp932).
class KeepCurrentDirectoryCp932 : public KeepCurrentDirectory {
 protected:
  void SetUp() override { ASSERT_TRUE(IsMbcsLeadByte(0x95)) << "needs code page 932"; }
};

std::vector<std::string> Texts(const TFolderListLogic& list) {
  std::vector<std::string> out;
  for (const TFolderRow& row : list.Rows()) out.push_back(row.Text);
  return out;
}

std::string Kinds(const TFolderListLogic& list) {
  std::string out;
  for (const TFolderRow& row : list.Rows()) out += "sac"[row.Kind];
  return out;
}

std::string DelSlashOf(std::string p) {
  if (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

std::string NoSlash(std::string p) {
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  return p;
}

TEST(FolderPaths, Helpers) {
  EXPECT_EQ(JoinPath("C:\\", "A"), "C:\\A");
  EXPECT_EQ(JoinPath("C:\\X", "A"), "C:\\X\\A");
  EXPECT_EQ(JoinPath("", "A"), "A");
  EXPECT_EQ(DriveLetterOf("d:\\x"), 'd');
  EXPECT_EQ(DriveLetterOf("\\\\srv\\share"), 0);
  EXPECT_EQ(DriveLetterOf("d"), 0);
  EXPECT_EQ(DrivePart("C:\\X\\Y"), "C:");
  EXPECT_EQ(DrivePart("\\\\srv\\share\\A\\B"), "\\\\srv\\share");
  EXPECT_EQ(DrivePart("\\\\srv\\share"), "\\\\srv\\share");
  EXPECT_EQ(DrivePart("\\A"), "");
  struct {
    const char* path;
    int depth;
  } depths[] = {{"C:\\", 1},
                {"C:\\Windows", 2},
                {"C:\\Windows\\", 2},
                {"C:\\A\\B\\C", 4},
                {"\\\\server\\share", 1},
                {"\\\\server\\share\\A", 2},
                {"", 0}};
  for (const auto& c : depths) EXPECT_EQ(FolderDepth(c.path), c.depth) << c.path;
  EXPECT_EQ(DriveItemHeight(13), 16);
  EXPECT_EQ(DriveItemHeight(20), 22);
  EXPECT_EQ(FolderItemHeight(13), 16);
  EXPECT_EQ(FolderItemHeight(20), 20);
}

TEST(FolderPaths, RowsFromRootToCurrent) {
  struct {
    const char* folder;
    std::vector<std::string> texts;
    const char* kinds;
  } cases[] = {
      {"C:\\", {"C:\\"}, "c"},
      {"C:\\Windows\\System", {"C:\\", "Windows", "System"}, "aac"},
      {"\\\\srv\\share", {"\\\\srv\\share\\"}, "c"},
      {"\\\\srv\\share\\A", {"\\\\srv\\share\\", "A"}, "ac"},
      {"\\\\srv\\share\\A\\B", {"\\\\srv\\share\\", "A", "B"}, "aac"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    std::string kinds;
    for (const TFolderRow& row : PathRows(c.folder)) {
      texts.push_back(row.Text);
      kinds += "sac"[row.Kind];
    }
    EXPECT_EQ(texts, c.texts) << c.folder;
    EXPECT_EQ(kinds, c.kinds) << c.folder;
  }
}

TEST(FolderPaths, SubfoldersSortedWithoutHiddenOnes) {
  TempDir dir;
  for (const char* name : {"beta", "Alpha", "gamma", "Hidden", "System", "_under"})
    MakeFolder(dir / name);
  WriteFile(dir / "afile.txt", "x");
  ASSERT_TRUE(SetFileAttributesA((dir / "Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA((dir / "System").c_str(), FILE_ATTRIBUTE_SYSTEM));
  std::vector<std::string> names{"Beta"};  // already in the list: not added again
  CollectSubfolders(NoSlash(dir.path()), names);
  EXPECT_EQ(names, (std::vector<std::string>{"_under", "Alpha", "Beta", "gamma", "System"}));
}

TEST_F(KeepCurrentDirectory, RowsOfARootAndANestedFolder) {
  TempDir dir;
  MakeFolder(dir / "A");
  MakeFolder(dir / "A\\B");
  MakeFolder(dir / "A\\B\\zeta");
  MakeFolder(dir / "A\\B\\Eta");
  CountingList list;
  list.OpenFolder("C:\\");
  EXPECT_EQ(list.CurrentFolder(), "C:\\");
  ASSERT_FALSE(list.Rows().empty());
  EXPECT_EQ(list.Rows()[0].Text, "C:\\");
  EXPECT_EQ(list.Rows()[0].Kind, ikCurrent);
  for (size_t i = 1; i < list.Rows().size(); ++i) EXPECT_EQ(list.Rows()[i].Kind, ikSubfolder);
  EXPECT_EQ(ProcessCurrentDirectory(), "C:\\");

  const std::string nested = dir / "A\\B";
  list.OpenFolder(nested);
  EXPECT_EQ(list.CurrentFolder(), nested);
  const int depth = FolderDepth(nested);
  const std::vector<std::string> texts = Texts(list);
  ASSERT_EQ(static_cast<int>(texts.size()), depth + 2);
  EXPECT_EQ(texts[depth - 1], "B");
  EXPECT_EQ(texts[depth], "Eta");
  EXPECT_EQ(texts[depth + 1], "zeta");
  EXPECT_EQ(Kinds(list), std::string(depth - 1, 'a') + "c" + "ss");
  // Each row's path is the folder down to that level.
  std::string expect = nested;
  for (int row = depth - 1; row > 0; --row) {
    EXPECT_EQ(list.ItemPath(row), expect) << row;
    expect = expect.substr(0, expect.find_last_of('\\'));
  }
  EXPECT_EQ(list.ItemPath(0), "C:\\");
  EXPECT_EQ(list.ItemPath(depth), nested + "\\Eta");
  EXPECT_EQ(list.ItemPath(depth + 2), "");
  EXPECT_EQ(ProcessCurrentDirectory(), nested);

  // The view was told the same rows, and shown the current one selected.
  EXPECT_EQ(list.shown, texts);
  EXPECT_EQ(list.ItemIndex(), depth - 1);
  EXPECT_EQ(list.selected, depth - 1);
  EXPECT_EQ(list.replaced, list.fills);
  EXPECT_EQ(list.folderChanges, 2);
  EXPECT_EQ(list.changes, 2);
}

TEST_F(KeepCurrentDirectory, OpenFolderOfFilesWildcardsAndOtherCase) {
  TempDir dir;
  MakeFolder(dir / "Data");
  MakeFolder(dir / "Data\\Sub");
  WriteFile(dir / "Data\\file.txt", "x");
  const std::string data = dir / "Data";
  CountingList list;
  list.OpenFolder(data + "\\file.txt");  // a file opens its folder
  EXPECT_EQ(list.CurrentFolder(), data);
  EXPECT_EQ(list.fills, 1);
  EXPECT_EQ(list.changes, 1);

  list.OpenFolder(data + "\\Sub\\*.t?t");  // the wildcard part is ignored
  EXPECT_EQ(list.CurrentFolder(), data + "\\Sub");
  EXPECT_EQ(list.changes, 2);

  std::string other = list.CurrentFolder();
  CharLowerBuffA(other.data(), static_cast<DWORD>(other.size()));
  ASSERT_NE(other, list.CurrentFolder());
  list.OpenFolder(other);  // the same folder in another case: nothing happens
  EXPECT_EQ(list.CurrentFolder(), data + "\\Sub");
  EXPECT_EQ(list.fills, 2);
  EXPECT_EQ(list.changes, 2);
}

TEST_F(KeepCurrentDirectory, AFolderThatDoesNotExistChangesNothing) {
  TempDir dir;
  MakeFolder(dir / "Here");
  CountingList list;
  list.OpenFolder(dir / "Here");
  const std::vector<std::string> rows = Texts(list);
  for (const std::string& bad : {dir / "Nothing", dir / "Nothing\\deeper\\x"}) {
    try {
      list.OpenFolder(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EInOutError& e) {
      EXPECT_NE(e.ErrorCode, 0u);
      EXPECT_EQ(std::string(e.what()), SystemErrorText(e.ErrorCode)) << bad;
    }
    EXPECT_EQ(list.CurrentFolder(), dir / "Here");
    EXPECT_EQ(Texts(list), rows);
    EXPECT_EQ(ProcessCurrentDirectory(), dir / "Here");
  }
  EXPECT_EQ(list.changes, 1);
}

TEST_F(KeepCurrentDirectory, SplitFolderPathRules) {
  TempDir dir;
  MakeFolder(dir / "A");
  WriteFile(dir / "A\\f.txt", "x");
  SetCurrentDirectoryA((dir / "A").c_str());
  const std::string a = ProcessCurrentDirectory();
  const std::string rest = a.substr(2);  // without "C:"
  struct {
    std::string text, folder, name;
  } cases[] = {
      {a, rest, ""},      {a + "\\f.txt", rest, "f.txt"}, {a + "\\*.txt", rest, "*.txt"},
      {"C:\\", "\\", ""}, {"f.txt", rest, "f.txt"},       {"C:", rest, ""},
  };
  for (const auto& c : cases) {
    TSplitFolder split = SplitFolderPath(c.text);
    EXPECT_EQ(split.DriveLetter, 'C') << c.text;
    EXPECT_EQ(split.Folder, c.folder) << c.text;
    EXPECT_EQ(split.FileName, c.name) << c.text;
    EXPECT_EQ(ProcessCurrentDirectory(), a) << c.text;
  }
  EXPECT_THROW(SplitFolderPath(a + "\\nope\\x"), EInOutError);
  EXPECT_EQ(ProcessCurrentDirectory(), a);
}

TEST_F(KeepCurrentDirectory, DoubleClickOnRootAndOnCurrentRow) {
  TempDir dir;
  MakeFolder(dir / "A");
  CountingList list;
  list.OpenFolder(dir / "A");
  const int current = FolderDepth(dir / "A") - 1;
  list.SelectRow(current);
  list.OpenSelectedItem();  // the current row: no change
  EXPECT_EQ(list.changes, 1);
  EXPECT_EQ(list.fills, 1);
  list.SelectRow(0);
  list.OpenSelectedItem();
  EXPECT_EQ(list.CurrentFolder(), "C:\\");
  EXPECT_EQ(list.changes, 2);
  EXPECT_EQ(ProcessCurrentDirectory(), "C:\\");
}

TEST_F(KeepCurrentDirectory, ANetworkPathWithoutVolumeInformationLeavesTheListEmpty) {
  // The test prefix maps \\srv\share to its dosdevices\unc folder: the share can be
  // entered, but Wine reads no volume information for it.
  DWORD flags = 0;
  ASSERT_FALSE(
      GetVolumeInformationA("\\\\srv\\share\\", nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
      << "this system reads the share's volume: its rows would be those of PathRows";
  CountingList list;
  list.OpenFolder("\\\\srv\\share");
  EXPECT_EQ(DelSlashOf(list.CurrentFolder()), "\\\\srv\\share");  // as the system reports it
  EXPECT_EQ(list.changes, 1);
  EXPECT_TRUE(list.Rows().empty());
}

TEST_F(KeepCurrentDirectory, AVolumeThatCannotBeReadLeavesTheListEmptyWithoutAnError) {
  CountingList list;
  const std::string before = list.CurrentFolder();
  list.FillFolderList();
  ASSERT_FALSE(list.Rows().empty());
  // A share that no server offers: its volume information cannot be read.
  EXPECT_NO_THROW(list.ShowFolder("\\\\nosrv\\noshare\\x"));
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(list.CurrentFolder(), "\\\\nosrv\\noshare\\x");
  EXPECT_EQ(ProcessCurrentDirectory(), before);
}

TEST_F(KeepCurrentDirectoryCp932, LeadBytesAreNotSplit) {
  // A double-byte character whose second byte is a backslash (0x95 0x5C in code
  // page 932) stays whole.
  const std::string name = "\x95\x5C";
  EXPECT_EQ(FolderDepth("C:\\" + name), 2);
  EXPECT_EQ(LastPathComponent("C:\\A\\" + name), name);
  EXPECT_EQ(JoinPath("C:\\" + name, "x"), "C:\\" + name + "\\x");
  EXPECT_EQ(DrivePart("\\\\" + name + "\\s\\x"), "\\\\" + name + "\\s");

  // Rows of a path alone (Wine cannot make such a name on a host without the
  // Japanese locale installed).
  TFolderListLogic list;
  list.ShowFolder("C:\\" + name + "\\B\\" + name);
  ASSERT_EQ(list.Rows().size(), 4u);
  EXPECT_EQ(list.Rows()[1].Text, name);
  EXPECT_EQ(list.Rows()[2].Text, "B");
  EXPECT_EQ(list.Rows()[3].Text, name);
  EXPECT_EQ(list.ItemPath(1), "C:\\" + name);
  EXPECT_EQ(list.ItemPath(2), "C:\\" + name + "\\B");
  EXPECT_EQ(list.ItemPath(3), list.CurrentFolder());
}

TEST_F(KeepCurrentDirectoryCp932, LeadBytesAtTheEndOfAPath) {
  // A lone lead byte at the very end (no real name has one) is a character of its
  // own; it is never a separator, so every walk gives what it gives for a name.
  const std::string lone = "\x95";
  EXPECT_EQ(LastPathComponent("C:\\A\\" + lone), lone);
  EXPECT_EQ(JoinPath("C:\\" + lone, "x"), "C:\\" + lone + "\\x");
  EXPECT_EQ(DrivePart("\\\\srv\\" + lone), "\\\\srv\\" + lone);
  // FolderDepth appends a separator, which the lead byte takes as its trail byte.
  EXPECT_EQ(FolderDepth("C:\\A\\" + lone), 2);

  TFolderListLogic list;
  list.ShowFolder("C:\\A\\" + lone);
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[1].Text, "A");
  EXPECT_EQ(list.Rows()[2].Text, lone);
  EXPECT_EQ(list.ItemPath(1), "C:\\A");
  EXPECT_EQ(list.ItemPath(2), list.CurrentFolder());
}

}  // namespace
