// What the elevated programs may delete, and deleting it by handle: the tree
// delete, the guard, the judgement of a product's folder, link files by name
// and the identity of files.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

class DeleteTreeTest : public testing::Test {
 protected:
  TempDir dir;
  std::string root = dir / "F";

  void SetUp() override {
    MakeFolder(root);
    MakeFolder(root + "\\sub");
    MakeFolder(root + "\\sub\\deeper");
    WriteFile(root + "\\a.log", "1");
    WriteFile(root + "\\b.txt", "2");
    WriteFile(root + "\\sub\\c.log", "3");
    WriteFile(root + "\\sub\\deeper\\d.log", "4");
  }
};

TEST_F(DeleteTreeTest, RemovesTheWholeTreeIncludingReadOnlyEntries) {
  SetFileAttributesA((root + "\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((root + "\\sub\\deeper\\d.log").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteTree(root, true, true, true));
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(IsFolder(dir.path()));
}

TEST_F(DeleteTreeTest, AMaskDeletesMatchingFilesInThatFolderOnly) {
  EXPECT_TRUE(DeleteTree(root + "\\*.log", false, true, true));
  EXPECT_FALSE(Exists(root + "\\a.log"));
  EXPECT_TRUE(Exists(root + "\\b.txt"));
  EXPECT_TRUE(Exists(root + "\\sub\\c.log"));  // "sub" does not match *.log
  EXPECT_TRUE(IsFolder(root));
}

TEST_F(DeleteTreeTest, WithoutRecursionSubfoldersSurviveAndTheFolderStays) {
  EXPECT_FALSE(DeleteTree(root, true, true, false));
  EXPECT_FALSE(Exists(root + "\\a.log"));
  EXPECT_FALSE(Exists(root + "\\b.txt"));
  EXPECT_TRUE(Exists(root + "\\sub\\c.log"));
  EXPECT_TRUE(Exists(root + "\\sub\\deeper\\d.log"));
  EXPECT_TRUE(IsFolder(root));
}

TEST_F(DeleteTreeTest, TheHookReplacesFolderRemovalDeepestFirst) {
  static std::vector<std::pair<std::string, int32_t>> calls;
  calls.clear();
  DeleteTreeHook hook = [](const std::string& folder, int32_t value) {
    calls.emplace_back(folder, value);
    return folder.find("deeper") == std::string::npos;  // refuse one folder
  };
  EXPECT_FALSE(DeleteTree(root, true, true, true, hook, 42));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, root + "\\sub\\deeper");
  EXPECT_EQ(calls[1].first, root + "\\sub");
  EXPECT_EQ(calls[2].first, root);
  for (auto& c : calls) EXPECT_EQ(c.second, 42);
  EXPECT_TRUE(IsFolder(root + "\\sub\\deeper"));  // the hook removed nothing
  EXPECT_FALSE(Exists(root + "\\sub\\deeper\\d.log"));
}

TEST_F(DeleteTreeTest, AFileThatStaysShowsOnlyThroughItsFolder) {
  // An open file without delete sharing cannot be deleted.
  HANDLE h = CreateFileA((root + "\\sub\\c.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<TLeftBehind> left;
  EXPECT_FALSE(DeleteTree(root, true, true, true, nullptr, 0, &left));
  CloseHandle(h);
  EXPECT_TRUE(Exists(root + "\\sub\\c.log"));
  EXPECT_FALSE(Exists(root + "\\a.log"));
  EXPECT_FALSE(Exists(root + "\\sub\\deeper"));
  // Asked, it names the file that stayed and why; its folders stay for it.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Path, root + "\\sub\\c.log");
  EXPECT_EQ(left[0].Error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(DeleteTreeTest, AFolderThatStaysForItselfIsNamed) {
  // Without recursion the sub-folder stays, and so its folder: nothing else is named.
  std::vector<TLeftBehind> left;
  EXPECT_FALSE(DeleteTree(root, true, true, false, nullptr, 0, &left));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Path, root);
  EXPECT_EQ(left[0].Error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  left.clear();
  EXPECT_TRUE(DeleteTree(root, true, true, true, nullptr, 0, &left));
  EXPECT_TRUE(left.empty());
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(DeleteTreeTest, NeverDeletesThroughALinkedFolder) {
  const std::string outside = dir / "outside", emptyOutside = dir / "empty outside";
  MakeFolder(outside);
  MakeFolder(emptyOutside);
  WriteFile(outside + "\\keep.txt", "precious");
  ASSERT_TRUE(MakeFolderLink(root + "\\link", outside));
  ASSERT_TRUE(MakeFolderLink(root + "\\sub\\emptylink", emptyOutside));
  const std::string topLink = dir / "toplink";
  ASSERT_TRUE(MakeFolderLink(topLink, emptyOutside));

  bool removed = DeleteTree(root, true, true, true);
  bool topRemoved = DeleteTree(topLink, true, true, true);

  // What the links point at is outside the tree: untouched, empty or not.
  EXPECT_EQ(ReadFile(outside + "\\keep.txt"), "precious");
  EXPECT_TRUE(IsFolder(emptyOutside));
  EXPECT_FALSE(Exists(root + "\\a.log"));
  EXPECT_FALSE(Exists(root + "\\sub\\c.log"));
  if (UnderWine()) {
    // Wine cannot remove a link without removing its target: the links stay.
    EXPECT_FALSE(removed);
    EXPECT_FALSE(topRemoved);
    EXPECT_TRUE(Exists(root + "\\link"));
  } else {
    EXPECT_TRUE(removed);
    EXPECT_TRUE(topRemoved);
    EXPECT_FALSE(Exists(root));
    EXPECT_FALSE(Exists(topLink));
  }
  // Links go before their targets: Wine hides a dangling link from listings.
  for (const std::string& link : {topLink, root + "\\link", root + "\\sub\\emptylink"})
    RemoveAll(link);
}

// What the link checks see: a folder link as itself wherever it stands, a
// plain folder or file as what it is, a missing name as nothing, also with a
// trailing backslash or below a missing part.
TEST_F(DeleteTreeTest, LinkQueriesSeeEachNameForWhatItIs) {
  const std::string target = dir / "target";
  MakeFolder(target);
  MakeFolder(root + "\\plain");
  ASSERT_TRUE(MakeFolderLink(root + "\\plain\\link", target));
  const struct {
    std::string path;
    bool exists, link;
  } cases[] = {
      {root + "\\plain", true, false},
      {root + "\\plain\\", true, false},
      {root + "\\a.log", true, false},
      {root + "\\plain\\link", true, true},
      {root + "\\plain\\link\\", true, true},
      {root + "\\missing", false, false},
      {root + "\\missing\\deeper\\x.txt", false, false},
      {root.substr(0, 3), true, false},  // the drive's root
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListedAttributes(c.path) != INVALID_FILE_ATTRIBUTES, c.exists) << c.path;
    EXPECT_EQ(IsLink(c.path), c.link) << c.path;
  }
  EXPECT_EQ(FirstLinkBelow(root, "plain\\link\\x.txt"), root + "\\plain\\link");
  EXPECT_EQ(FirstLinkBelow(root, "plain\\missing\\x.txt"), "");
  EXPECT_EQ(FirstLinkBelow(root, "sub\\c.log"), "");
  RemoveAll(root + "\\plain\\link");
}

// Folders that no product owns whole, and folders that hold one of them.
TEST(PathTexts, SystemFoldersAndTheirHoldersAreNeverAProductsOwn) {
  const std::string windows = WindowsPath();
  const std::string programs = SpecialFolderPath("Programs");
  const std::string pf = CurrentVersionValue("ProgramFilesDir");
  ASSERT_FALSE(programs.empty());
  ASSERT_FALSE(pf.empty());
  TempDir dir;
  for (const std::string& held :
       {windows, windows + "\\", windows.substr(0, 3), windows.substr(0, 2), windows + "\\system32",
        pf, pf + "\\..", DelSlash(programs), programs + "\\..", SpecialFolderPath("StartUp"),
        SpecialFolderPath("Desktop"), SpecialFolderPath("Personal"), windows.substr(0, 3) + "users",
        std::string("\\\\server\\share"), std::string("\\\\?\\C:\\x")})
    EXPECT_TRUE(HoldsSystemFolder(held)) << held;
  for (const std::string& own : {pf + "\\Quorvel", programs + "\\Quorvel", dir.path() + "product",
                                 windows + "\\Temp\\TMP2486", std::string("\\\\server\\share\\app")})
    EXPECT_FALSE(HoldsSystemFolder(own)) << own;
}

// A 32-bit program is shown the 32-bit Program Files as its own and the 32-bit
// system folder as System32; the 64-bit ones are the system's all the same.
// The same cases run in the 64-bit and the 32-bit build.
TEST(PathTexts, BothViewsOfProgramFilesAndTheSystemFoldersAreKept) {
  const std::string windows = WindowsPath();
  const std::string drive = windows.substr(0, 3);
  for (const std::string& folder :
       {drive + "Program Files", drive + "Program Files\\Common Files",
        drive + "Program Files (x86)", drive + "Program Files (x86)\\Common Files",
        windows + "\\SysWOW64", windows + "\\Sysnative", windows + "\\System32"}) {
    // A 32-bit Windows has no second view.
    if (folder.find("x86") != std::string::npos || folder.find("WOW64") != std::string::npos) {
      if (!IsFolder(folder)) continue;
    }
    EXPECT_TRUE(HoldsSystemFolder(folder)) << folder;
    EXPECT_TRUE(HoldsSystemFolder(folder + "\\")) << folder;
  }
  EXPECT_FALSE(HoldsSystemFolder(drive + "Program Files\\Quorvel"));
  EXPECT_FALSE(HoldsSystemFolder(drive + "Program Files (x86)\\Quorvel"));
}


// Someone with write access to a folder the walk has not reached yet swaps it
// for a link to a folder of theirs: the walk finds the folder no longer where
// it was listed and deletes nothing through it.
TEST_F(DeleteTreeTest, AFolderSwappedForALinkMidWalkIsNotFollowed) {
  if (!UnderWine()) GTEST_SKIP() << "the swap is made on the Wine host";
  const std::string victim = dir / "victim";
  MakeFolder(victim);
  WriteFile(victim + "\\precious.txt", "keep");
  MakeFolder(victim + "\\inner");
  WriteFile(victim + "\\inner\\deep.txt", "keep too");
  bool swapped = false;
  DeleteTreeEnteringHook = [&](const std::string& folder) {
    if (folder == root + "\\sub" && !swapped) swapped = SwapForFolderLink(folder, victim);
  };
  std::vector<TLeftBehind> left;
  const bool removed = DeleteTree(root, true, true, true, nullptr, 0, &left);
  DeleteTreeEnteringHook = nullptr;
  ASSERT_TRUE(swapped);
  EXPECT_FALSE(removed);
  EXPECT_EQ(ReadFile(victim + "\\precious.txt"), "keep");
  EXPECT_EQ(ReadFile(victim + "\\inner\\deep.txt"), "keep too");
  // The rest of the tree went; the link stays, named.
  EXPECT_FALSE(Exists(root + "\\a.log"));
  bool named = false;
  for (const TLeftBehind& one : left) named = named || one.Path == root + "\\sub";
  EXPECT_TRUE(named);
  RemoveAll(root + "\\sub");
  RemoveAll(root + "\\sub.moved");
}

// Links go by name, only as plain shell link files reached through no link.
TEST(ShellLinkFiles, OnlyAPlainShellLinkFileIsDeleted) {
  TempDir dir;
  const std::string outside = dir / "outside";
  MakeFolder(outside);
  MakeFolder(dir / "group");
  ASSERT_TRUE(MakeFolderLink(dir / "via", outside));
  WriteShellLinkFile(outside + "\\through.lnk");
  WriteShellLinkFile(dir / "group\\twice.lnk");
  ASSERT_TRUE(MakeHardLink(dir / "group\\second name.lnk", dir / "group\\twice.lnk"));
  const struct {
    const char* kind;
    std::string path;
    std::string bytes;  // written first unless empty
    bool deleted;
  } cases[] = {
      {"a shell link", dir / "group\\App.lnk", "link", true},
      {"read-only", dir / "group\\ro.lnk", "link", true},
      {"no shell link inside", dir / "group\\notes.lnk", "my notes", false},
      {"too short", dir / "group\\short.lnk", "L", false},
      {"through a folder link", dir / "via\\through.lnk", "", false},
      {"one of two names", dir / "group\\twice.lnk", "", false},
      {"missing", dir / "group\\missing.lnk", "", false},
      {"an unusual form", "\\\\?\\" + dir.path() + "group\\App2.lnk", "", false},
  };
  WriteShellLinkFile(dir / "group\\App2.lnk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.bytes == "link") WriteShellLinkFile(c.path);
    else if (!c.bytes.empty()) WriteFile(c.path, c.bytes);
    if (std::string(c.kind) == "read-only")
      SetFileAttributesA(c.path.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<TLeftBehind> left;
    EXPECT_EQ(DeleteShellLinkFile(c.path, &left), c.deleted);
    EXPECT_TRUE(left.empty());
    if (std::string(c.kind) != "missing") {
      EXPECT_NE(Exists(c.path), c.deleted);
    }
  }
  EXPECT_TRUE(Exists(outside + "\\through.lnk"));
  EXPECT_TRUE(Exists(dir / "group\\second name.lnk"));
  EXPECT_TRUE(Exists(dir / "group\\App2.lnk"));
  RemoveAll(dir / "via");
}

// One file reached by many names is one file; two files are two.
TEST(FileIdentity, EveryNameOfAFileIsTheSameFile) {
  TempDir dir;
  MakeFolder(dir / "Long Folder Name");
  const std::string file = dir / "Long Folder Name\\program.exe";
  WriteFile(file, "MZ");
  WriteFile(dir / "other.exe", "MZ");
  char shortName[MAX_PATH] = "";
  GetShortPathNameA(file.c_str(), shortName, sizeof shortName);
  std::string upper = file;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::vector<std::string> names = {file, upper, dir / "Long Folder Name\\.\\program.exe",
                                    dir / "x\\..\\Long Folder Name\\program.exe"};
  if (shortName[0]) names.push_back(shortName);
  if (!ThroughDriveZ(file).empty()) names.push_back(ThroughDriveZ(file));
  for (const std::string& name : names) EXPECT_TRUE(SameFile(file, name)) << name;
  EXPECT_FALSE(SameFile(file, dir / "other.exe"));
  EXPECT_FALSE(SameFile(file, dir / "missing.exe"));
  EXPECT_FALSE(SameFile(dir / "missing.exe", dir / "missing.exe"));
}

// The forms of a path that the file calls take otherwise than a walk reads them.
TEST(FolderJudgement, PlainFormsOnly) {
  for (const char* plain : {"C:\\Program Files\\App", "c:/x/y", "D:\\", "\\\\server\\share\\app",
                            "\\\\server\\share"})
    EXPECT_TRUE(IsPlainPathForm(plain)) << plain;
  for (const char* unusual :
       {"\\??\\C:\\users\\Public", "/?" "?/C:/users/Public", "\\\\?\\C:\\x",
        "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x", "\\\\.\\C:\\x", "\\Windows",
        "Relative\\App", "C:relative", "\\\\server", "\\\\server\\", "\\\\\\share", ""})
    EXPECT_FALSE(IsPlainPathForm(unusual)) << unusual;
}

// What a removal would delete is judged by what it opens to: another name of
// a system folder is the system's, a link anywhere above refuses it.
TEST(FolderJudgement, TheFolderIsJudgedNotItsName) {
  TempDir dir;
  MakeFolder(dir / "real");
  MakeFolder(dir / "real\\App");
  WriteFile(dir / "real\\App\\app.exe", "MZ");
  ASSERT_TRUE(MakeFolderLink(dir / "via", dir / "real"));
  char buffer[MAX_PATH] = "";
  ASSERT_TRUE(SUCCEEDED(
      SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  const std::string publicDocuments = buffer;
  ASSERT_TRUE(IsFolder(publicDocuments));
  char shortName[MAX_PATH] = "";
  GetShortPathNameA(publicDocuments.c_str(), shortName, sizeof shortName);
  const std::string adminShare = "\\\\localhost\\C$\\" + dir.path().substr(3) + "real\\App";
  const struct {
    std::string folder;
    TFolderJudgement judged;
  } cases[] = {
      {dir / "real\\App", TFolderJudgement::Deletable},
      {dir / "missing", TFolderJudgement::Missing},
      {dir / "via\\App", TFolderJudgement::Refused},
      {dir / "via", TFolderJudgement::Refused},
      {"\\??\\" + dir.path() + "real\\App", TFolderJudgement::Refused},
      {"\\\\?\\" + dir.path() + "real\\App", TFolderJudgement::Refused},
      // A share may be this machine's own disk: never judged by its text.
      {Exists(adminShare) ? adminShare : "", TFolderJudgement::Refused},
      {publicDocuments, TFolderJudgement::SystemOwned},
      {std::string(shortName), TFolderJudgement::SystemOwned},
      {"\\??\\" + publicDocuments, TFolderJudgement::Refused},
      // Wine's drive Z: reaches C: through the prefix's dosdevices link.
      {ThroughDriveZ(publicDocuments), TFolderJudgement::Refused},
  };
  for (const auto& c : cases) {
    if (c.folder.empty()) continue;  // no such name here
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(JudgeProductFolder(c.folder), c.judged);
    std::vector<TLeftBehind> left;
    EXPECT_EQ(RemoveProductFolder(c.folder, &left), c.judged);
    if (c.judged != TFolderJudgement::Deletable) {
      EXPECT_TRUE(Exists(dir / "real\\App\\app.exe"));
      EXPECT_TRUE(IsFolder(publicDocuments));
    } else {
      EXPECT_FALSE(Exists(c.folder));
      EXPECT_TRUE(left.empty());
      MakeFolder(dir / "real\\App");
      WriteFile(dir / "real\\App\\app.exe", "MZ");
    }
  }
  RemoveAll(dir / "via");
}

// A group folder goes only when nothing but what was deleted was in it.
TEST(FolderJudgement, AnEmptyFolderGoesAFullOneStays) {
  TempDir dir;
  MakeFolder(dir / "empty");
  MakeFolder(dir / "full");
  WriteFile(dir / "full\\mine.txt", "the user's");
  MakeFolder(dir / "target");
  ASSERT_TRUE(MakeFolderLink(dir / "link", dir / "target"));
  std::vector<TLeftBehind> left;
  EXPECT_EQ(RemoveEmptyProductFolder(dir / "empty", &left), TFolderJudgement::Deletable);
  EXPECT_FALSE(Exists(dir / "empty"));
  EXPECT_EQ(RemoveEmptyProductFolder(dir / "full", &left), TFolderJudgement::Deletable);
  EXPECT_EQ(ReadFile(dir / "full\\mine.txt"), "the user's");
  EXPECT_EQ(RemoveEmptyProductFolder(dir / "link", &left), TFolderJudgement::Refused);
  EXPECT_TRUE(IsFolder(dir / "target"));
  EXPECT_EQ(RemoveEmptyProductFolder(dir / "gone", &left), TFolderJudgement::Missing);
  EXPECT_TRUE(left.empty());
  RemoveAll(dir / "link");
}

}  // namespace
