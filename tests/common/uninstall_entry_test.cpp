// The Apps & Features entry against the real registry of the test prefix: the
// 64-bit build writes the 64-bit view, the 32-bit build (win32_unit_tests)
// the 32-bit one, as the platform redirects a 32-bit program.
#include <windows.h>

#include <gtest/gtest.h>

#include "ITools.h"
#include "UninstallEntry.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// Relative to HKEY_LOCAL_MACHINE. With it the tests look at an entry through the plain registry
// calls, independently of the functions they check.
std::string KeyPath(const std::string& name) { return std::string(kUninstallKey) + "\\" + name; }

// The view is added to the access rights: 0 keeps the program's own view, and a KEY_WOW64 flag
// forces the 64-bit or 32-bit one. Any failure to open, denied access included, counts as no key.
bool KeyIn(const std::string& name, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_READ | view, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool KeyExists(const std::string& name) { return KeyIn(name, 0); }

// A 32-bit program on 64-bit Windows.
bool UnderWow64() {
  // Stays FALSE for a 64-bit program and on 32-bit Windows, where there is just one view; a failed
  // call counts as no, too.
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// The temporary folder cleans up after itself, but the registry is shared by the whole machine, so
// the key gets a name of its own and is deleted by hand after each test.
class UninstallEntryTest : public testing::Test {
 protected:
  TempDir dir;
  // The process id keeps runs at the same time off each other's key. Tests within one process
  // share the name and rely on TearDown to leave it free.
  std::string name = "QvEntry" + std::to_string(GetCurrentProcessId());
  std::string folder = dir / "Product";

  void SetUp() override { MakeFolder(folder); }
  // RegDeleteKeyA refuses a key that has keys below it, so "Sub", which one test creates, has to
  // go first. Results are ignored because a test may have left neither key.
  void TearDown() override {
    HKEY below;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_WRITE, &below) ==
        ERROR_SUCCESS) {
      RegDeleteKeyA(below, "Sub");
      RegCloseKey(below);
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str());
  }

  // Built afresh on each call, so a test can change its copy and still compare against an
  // untouched one.
  TUninstallEntry Entry() const {
    TUninstallEntry e;
    e.DisplayName = name;
    e.UninstallString = "\"" + folder + "\\remover.exe\"";
    e.QuietUninstallString = e.UninstallString + " /S";
    e.DisplayIcon = folder + "\\app.exe,1";
    e.Publisher = "Test Makers";
    e.URLInfoAbout = "https://example.org/";
    e.InstallLocation = folder;
    e.InstallDate = "20240601";
    e.DisplayVersion = "1.2.0.14";
    e.EstimatedSize = 3005;
    return e;
  }

  // RRF_RT_ANY lets a value of any type through so that the type can be checked here: a number
  // stored as text gives 0xFFFFFFFF, just as an absent value does.
  DWORD Number(const char* value) const {
    DWORD data = 0, size = sizeof data, type = 0;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), value, RRF_RT_ANY, &type, &data,
                     &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return 0xFFFFFFFF;
    return data;
  }
};

// An empty result means that the title cannot be a key name. Device names are refused even with an
// extension, and 255 characters is the longest name the registry takes for a key.
TEST(UninstallKeyName, TheTitleWhenItIsOnePlainName) {
  const std::pair<std::string, std::string> cases[] = {
      {"Quorvel", "Quorvel"},
      {"My Product 2", "My Product 2"},
      {"", ""},
      {"..", ""},
      {"Product.", ""},
      {"Product ", ""},
      {"CON", ""},
      {"nul.txt", ""},
      {"Vendor\\Product", ""},
      {"Vendor/Product", ""},
      {"\\", ""},
      {"C:Product", ""},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'a'), ""},
  };
  for (const auto& [title, key] : cases) EXPECT_EQ(UninstallKeyName(title), key) << title;
}

TEST_F(UninstallEntryTest, WritesEveryValueInTheProgramsOwnView) {
  ASSERT_EQ(WriteUninstallEntry(name, Entry()), "");
  TUninstallEntry back;
  ASSERT_TRUE(ReadUninstallEntry(name, back));
  const TUninstallEntry e = Entry();
  EXPECT_EQ(back.DisplayName, e.DisplayName);
  EXPECT_EQ(back.UninstallString, e.UninstallString);
  EXPECT_EQ(back.QuietUninstallString, e.QuietUninstallString);
  EXPECT_EQ(back.DisplayIcon, e.DisplayIcon);
  EXPECT_EQ(back.Publisher, e.Publisher);
  EXPECT_EQ(back.URLInfoAbout, e.URLInfoAbout);
  EXPECT_EQ(back.InstallLocation, e.InstallLocation);
  EXPECT_EQ(back.InstallDate, e.InstallDate);
  EXPECT_EQ(back.DisplayVersion, e.DisplayVersion);
  EXPECT_EQ(back.EstimatedSize, 3005u);
  EXPECT_EQ(Number("EstimatedSize"), 3005u);
  // Entry() sets neither this value nor NoRepair; the write adds both by itself.
  EXPECT_EQ(Number("NoModify"), 1u);
  EXPECT_EQ(Number("NoRepair"), 1u);

  // The key must be in one view and absent from the other. On 32-bit Windows neither branch runs,
  // as there are no two views to tell apart.
  if (sizeof(void*) == 8) {
    EXPECT_TRUE(KeyIn(name, KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyIn(name, KEY_WOW64_32KEY));
  } else if (UnderWow64()) {
    EXPECT_TRUE(KeyIn(name, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyIn(name, KEY_WOW64_64KEY));
  }
}

TEST_F(UninstallEntryTest, ARewriteDropsOptionalValuesNoLongerSet) {
  ASSERT_EQ(WriteUninstallEntry(name, Entry()), "");
  TUninstallEntry plain = Entry();
  plain.Publisher.clear();
  plain.URLInfoAbout.clear();
  plain.DisplayVersion.clear();
  plain.EstimatedSize = 7;
  // Goes over the first entry without deleting it, so a write that merely skipped empty fields
  // would leave the old texts behind.
  ASSERT_EQ(WriteUninstallEntry(name, plain), "");
  for (const char* value : {"Publisher", "URLInfoAbout", "DisplayVersion"}) {
    // With no output buffers the call only asks whether the value exists. A value left as an empty
    // string would still be found, so it has to be deleted, not blanked.
    EXPECT_NE(RegGetValueA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), value, RRF_RT_ANY, nullptr,
                           nullptr, nullptr),
              ERROR_SUCCESS)
        << value;
  }
  EXPECT_EQ(Number("EstimatedSize"), 7u);
}

TEST_F(UninstallEntryTest, ATitleThatIsNoPlainNameWritesNothing) {
  for (const std::string& bad : {std::string("..\\") + name, std::string(""), name + "\\Sub"}) {
    EXPECT_NE(WriteUninstallEntry(bad, Entry()), "") << bad;
  }
  // Creating a key also creates its missing parents, so a write to name + "\\Sub" would have left
  // this key behind.
  EXPECT_FALSE(KeyExists(name));
}

TEST_F(UninstallEntryTest, DeletesOnlyTheKeyThatNamesThisFolder) {
  // "Product2" starts with "Product", and the parent folder is itself the start of the product's
  // path, so comparing by prefix would fail in either direction.
  const struct {
    std::string location;  // as the entry names it
    std::string asked;     // the folder the removal asks about
    TEntryRemoval result;
  } cases[] = {
      {folder, folder, TEntryRemoval::Deleted},
      // The same folder written otherwise.
      {folder, folder + "\\", TEntryRemoval::Deleted},
      {folder + "\\", folder, TEntryRemoval::Deleted},
      {folder, dir / "PRODUCT", TEntryRemoval::Deleted},
      {folder, dir / "Product\\..\\Product", TEntryRemoval::Deleted},
      // Another product's entry under the same title stays.
      {folder, dir / "Other", TEntryRemoval::OtherFolder},
      {folder, dir / "Product2", TEntryRemoval::OtherFolder},
      {folder, dir.path(), TEntryRemoval::OtherFolder},
      {"", folder, TEntryRemoval::OtherFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location + " | " + c.asked);
    TUninstallEntry e = Entry();
    e.InstallLocation = c.location;
    ASSERT_EQ(WriteUninstallEntry(name, e), "");
    EXPECT_EQ(DeleteUninstallEntry(name, c.asked), c.result);
    // The answer has to match what happened: the key is gone after Deleted and still there after
    // OtherFolder. The next round's write copes with both.
    EXPECT_EQ(KeyExists(name), c.result != TEntryRemoval::Deleted);
  }
  ASSERT_EQ(WriteUninstallEntry(name, Entry()), "");
  EXPECT_EQ(DeleteUninstallEntry(name, folder), TEntryRemoval::Deleted);
  // The second removal finds no key, which is reported apart from a key that belongs to another
  // folder.
  EXPECT_EQ(DeleteUninstallEntry(name, folder), TEntryRemoval::NotThere);
}

TEST_F(UninstallEntryTest, NeverTheUninstallKeyItselfNorAKeyWithKeysBelow) {
  ASSERT_EQ(WriteUninstallEntry(name, Entry()), "");
  // The entry exists while these names are tried, so name + "\\.." cannot come back as NotThere
  // merely because its first part is missing.
  for (const std::string& bad : {std::string(""), std::string(".."), std::string("\\"),
                                 name + "\\..", std::string("..\\Uninstall")}) {
    EXPECT_EQ(DeleteUninstallEntry(bad, folder), TEntryRemoval::NotThere) << bad;
  }
  // The parent key must still open after all those attempts.
  HKEY uninstall;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &uninstall),
            ERROR_SUCCESS);
  RegCloseKey(uninstall);

  HKEY sub;
  // A removal that took whole trees would take this key along. Failed, with the entry still there,
  // shows that it deletes a single key only; TearDown clears up both.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (KeyPath(name) + "\\Sub").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(DeleteUninstallEntry(name, folder), TEntryRemoval::Failed);
  EXPECT_TRUE(KeyExists(name));
}

// A folder with a long name, and its short name.
struct LongFolder {
  // Comes first because folder is built from it, and it keeps the folder on disk for as long as
  // the object lives.
  TempDir dir;
  std::string folder = dir / "Long Folder Name";
  std::string shortName;
  LongFolder() {
    MakeFolder(folder);
    char name[MAX_PATH] = "";
    // Needs the folder to exist, hence MakeFolder before it. Where the volume keeps no short
    // names, the long path comes back and the short-name checks compare the folder with itself.
    GetShortPathNameA(folder.c_str(), name, sizeof name);
    shortName = name;
  }
};

// The title's key, then the install's own: the title with a code of the
// folder, one code for one folder however written.
TEST(UninstallKeyNames, TheTitlesKeyThenTheFoldersOwn) {
  const LongFolder f;
  const TempDir& dir = f.dir;
  const std::string& folder = f.folder;
  const std::string& shortName = f.shortName;
  const std::vector<std::string> keys = UninstallKeyNames("Quorvel", true, folder);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], "Quorvel");
  const std::string own = keys[1];
  ASSERT_EQ(own.size(), std::string("Quorvel (01234567)").size()) << own;
  EXPECT_EQ(own.rfind("Quorvel (", 0), 0u) << own;
  // "Quorvel (" is 9 characters long, so the search starts at the code; the first character that
  // is no upper-case hex digit must be the closing bracket at the end.
  EXPECT_EQ(own.find_first_not_of("0123456789ABCDEF", 9), own.size() - 1) << own;
  EXPECT_EQ(own.back(), ')');
  for (const std::string& same : {folder + "\\", dir / "LONG FOLDER NAME", shortName})
    EXPECT_EQ(UninstallKeyNames("Quorvel", true, same), keys) << same;
  EXPECT_NE(UninstallKeyNames("Quorvel", true, dir / "Other")[1], own);
  // Without a Title of its own a package has only its own key.
  EXPECT_EQ(UninstallKeyNames("Application", false, folder),
            std::vector<std::string>{"Application" + own.substr(7)});
  // Names the key rule refuses are left out.
  EXPECT_EQ(UninstallKeyNames("Vendor\\Product", true, folder), std::vector<std::string>{});
  // 250 characters fit the limit of 255, but the blank, brackets and code add 11 and make 261, so
  // only the bare title is left.
  EXPECT_EQ(UninstallKeyNames(std::string(250, 'a'), true, folder),
            std::vector<std::string>{std::string(250, 'a')});
  // Without a folder there is nothing to make a code from, so only the title's key remains.
  EXPECT_EQ(UninstallKeyNames("Quorvel", true, "").size(), 1u);
}

// The setup's write: a free key, or the key that already names this folder;
// another install's entry is never touched.
TEST_F(UninstallEntryTest, RegistersOnlyUnderAFreeKeyOrItsOwn) {
  TUninstallEntry other = Entry();
  other.InstallLocation = dir / "Other";
  other.Publisher = "Other Makers";
  TUninstallEntry unlocated = Entry();
  unlocated.InstallLocation.clear();
  const struct {
    const char* kind;
    const TUninstallEntry* before;  // the key's entry before; none: no key
    bool mayCreate;
    TEntryWrite result;
  } cases[] = {
      {"free, may create", nullptr, true, TEntryWrite::Written},
      {"free, may not create", nullptr, false, TEntryWrite::Missing},
      {"another folder's, may not create", &other, false, TEntryWrite::OtherInstall},
      {"another folder's", &other, true, TEntryWrite::OtherInstall},
      {"no folder named", &unlocated, true, TEntryWrite::OtherInstall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Clears what the round before left, so that c.before alone decides whether a key is there.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, KeyPath(name).c_str());
    if (c.before) {
      ASSERT_EQ(WriteUninstallEntry(name, *c.before), "");
    }
    std::string failure;
    EXPECT_EQ(RegisterUninstallEntry(name, Entry(), c.mayCreate, failure), c.result);
    // The text is kept for Failed; turning down another install's key is an ordinary result and
    // leaves it empty.
    EXPECT_EQ(failure, "");
    TUninstallEntry back;
    // Reading must work if the key was there before or has just been written. After Missing it
    // must fail, which shows that no key was created on the way.
    EXPECT_EQ(ReadUninstallEntry(name, back), c.before || c.result == TEntryWrite::Written);
    if (c.result == TEntryWrite::Written) {
      EXPECT_EQ(back.InstallLocation, folder);
    } else if (c.before) {
      // The old entry has to survive as it was. For the other folder's entry both values differ
      // from those of Entry(); for the one without a folder only the location does.
      EXPECT_EQ(back.InstallLocation, c.before->InstallLocation);
      EXPECT_EQ(back.Publisher, c.before->Publisher);
    }
  }
  // Its own entry, however its folder was written, is rewritten.
  TUninstallEntry own = Entry();
  own.InstallLocation = folder + "\\";
  own.Publisher = "Earlier";
  ASSERT_EQ(WriteUninstallEntry(name, own), "");
  std::string failure;
  // Creating is not allowed here, and rewriting its own entry does not need it. The publisher
  // changing from "Earlier" to "Test Makers" proves that the write took place.
  EXPECT_EQ(RegisterUninstallEntry(name, Entry(), false, failure), TEntryWrite::Written);
  TUninstallEntry back;
  ASSERT_TRUE(ReadUninstallEntry(name, back));
  EXPECT_EQ(back.Publisher, "Test Makers");
  // A name that the key rule refuses fails even when creating is allowed, and this time a reason
  // is given.
  EXPECT_EQ(RegisterUninstallEntry("..", Entry(), true, failure), TEntryWrite::Failed);
  EXPECT_NE(failure, "");
}

TEST(SameFolder, OneFolderHoweverWritten) {
  const LongFolder f;
  const TempDir& dir = f.dir;
  const std::string& folder = f.folder;
  const std::string& shortName = f.shortName;
  EXPECT_TRUE(SameFolder(folder, folder + "\\"));
  EXPECT_TRUE(SameFolder(folder, dir / "LONG FOLDER NAME"));
  EXPECT_TRUE(SameFolder(folder, shortName)) << shortName;
  // One letter short of the real name, so a match on the beginning alone is not enough.
  EXPECT_FALSE(SameFolder(folder, dir / "Long Folder Nam"));
  EXPECT_FALSE(SameFolder(folder, dir.path()));
  // The two texts are equal, but an empty path names no folder and so matches nothing, not even
  // another empty one.
  EXPECT_FALSE(SameFolder("", ""));
  EXPECT_FALSE(SameFolder(folder, ""));
}

}  // namespace
