#include "script.h"

#include <gtest/gtest.h>

#include "ITools.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace testsupport;

namespace {
struct Script {
  TempDir dir;
  TSetupScript s{dir / "setup.inf"};
  explicit Script(const std::string& text) { WriteFile(dir / "setup.inf", text); }
};
}  // namespace

TEST(SetupScript, EveryKeyHasItsKindAndDefault) {
  Script only("[Setup]\r\nRoot=<pf>\r\n");
  const TSetupScript& s = only.s;
  EXPECT_EQ(s.Title(), "Application");
  EXPECT_EQ(SetupTitle(s.Title()), "Application Setup");
  EXPECT_EQ(s.Publisher(), "");
  EXPECT_EQ(s.Root(), AddSlash(CurrentVersionValue("ProgramFilesDir")));
  EXPECT_EQ(s.AppFolder(), "");
  EXPECT_EQ(s.StoredObjects(), 0);
  EXPECT_EQ(s.MinDiskSpace(), 0);
  EXPECT_FALSE(s.SelAppFolder());
  EXPECT_EQ(s.Version(), "");
  EXPECT_EQ(s.URL(), "");
  EXPECT_EQ(s.AppGroup(), "Application");
  EXPECT_EQ(s.SCount(), 0);
  EXPECT_EQ(s.Shortcut(0), "");
  EXPECT_EQ(s.DesktopIcon(), "");
  EXPECT_EQ(SetupScriptKeys().size(), 13u);
  Script versioned("[Setup]\r\nRoot=<pf>\r\nVersion=1.2.0.14\r\n");
  EXPECT_EQ(versioned.s.Version(), "1.2.0.14");
}

TEST(SetupScript, RootForms) {
  struct Case {
    std::string value, expected;
  } cases[] = {
      {"<pf>", AddSlash(CurrentVersionValue("ProgramFilesDir"))},
      {"<win>", AddSlash(WindowsPath())},
      {"D:\\Apps", "D:\\Apps\\"},
      {"D:\\Apps\\", "D:\\Apps\\"},
      {"\\\\server\\share\\Apps", "\\\\server\\share\\Apps\\"},
  };
  for (const Case& c : cases) {
    Script sc("[Setup]\r\nRoot=" + c.value + "\r\n");
    EXPECT_EQ(sc.s.Root(), c.expected) << c.value;
  }
  // Missing, empty, and what is no full path on a drive or share: a macro in
  // another case or with more after it is a literal, relative name.
  for (const char* text : {"[Setup]\r\nTitle=X\r\n", "[Setup]\r\nRoot=\r\n",
                           "[Setup]\r\nRoot=<PF>\r\n", "[Setup]\r\nRoot=<pf>\\Tools\r\n",
                           "[Setup]\r\nRoot=Apps\r\n", "[Setup]\r\nRoot=D:Apps\r\n",
                           "[Setup]\r\nRoot=\\Apps\r\n", "[Setup]\r\nRoot=\\\\?\\D:\\Apps\r\n",
                           "[Setup]\r\nRoot=%SystemDrive%\\Apps\r\n"}) {
    Script sc(text);
    EXPECT_THROW(sc.s.Root(), EScriptError) << text;
  }
}

namespace {
// Gives this process its own HKEY_LOCAL_MACHINE (a key below HKCU) with one
// ProgramFilesDir value, so the system's own value and other tests stay as they are.
class OwnProgramFilesDir {
 public:
  OwnProgramFilesDir(DWORD type, const std::string& value) {
    RegDeleteTreeA(HKEY_CURRENT_USER, fake_name_.c_str());
    HKEY cv = nullptr;
    // A key of this process's own: no other test program's clean-up can take it away.
    ok_ = RegCreateKeyExA(HKEY_CURRENT_USER, fake_name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &fake_, nullptr) == ERROR_SUCCESS &&
          RegCreateKeyExA(fake_, "Software\\Microsoft\\Windows\\CurrentVersion", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &cv, nullptr) == ERROR_SUCCESS &&
          RegSetValueExA(cv, "ProgramFilesDir", 0, type,
                         reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    if (cv) RegCloseKey(cv);
    // Without a key of its own, the override would be none: the system's value.
    ok_ = ok_ && RegOverridePredefKey(HKEY_LOCAL_MACHINE, fake_) == ERROR_SUCCESS;
  }
  ~OwnProgramFilesDir() {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (fake_) RegCloseKey(fake_);
    RegDeleteTreeA(HKEY_CURRENT_USER, fake_name_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  const std::string fake_name_ =
      "Software\\QuorvelTests\\OwnMachineKey " + std::to_string(GetCurrentProcessId());
  HKEY fake_ = nullptr;
  bool ok_ = false;
};
}  // namespace

// The registry may hold the folder unexpanded, or damaged: <pf> is the folder the
// system means, or the run ends before anything is written.
TEST(SetupScript, ProgramFilesDirForms) {
  TempDir existing;  // the shell answers only for a folder that is there
  const std::string drive = existing.path().substr(0, 2);
  char systemDrive[MAX_PATH] = "";
  ASSERT_GT(GetEnvironmentVariableA("SystemDrive", systemDrive, MAX_PATH), 0u);
  const std::string below = existing.path().substr(3);  // without "X:\\"
  ASSERT_EQ(drive, systemDrive) << "the temporary folder is on the system drive";
  struct Case {
    const char* name;
    DWORD type;
    std::string value;
    std::string expected;  // "" when the run must end with the script error
  } cases[] = {
      {"REG_SZ", REG_SZ, existing.path(), AddSlash(existing.path())},
      {"REG_EXPAND_SZ", REG_EXPAND_SZ, "%SystemDrive%\\" + below, AddSlash(existing.path())},
      {"REG_EXPAND_SZ, not there yet", REG_EXPAND_SZ, "%SystemDrive%\\Quorvel Not There",
       AddSlash(std::string(systemDrive) + "\\Quorvel Not There")},
      {"relative", REG_SZ, "Program Files", ""},
      // The shell expands what it is given, whatever the value's type says.
      {"unexpanded in a REG_SZ", REG_SZ, "%SystemDrive%\\" + below, AddSlash(existing.path())},
      {"empty", REG_SZ, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script sc("[Setup]\r\nRoot=<pf>\r\n");
    OwnProgramFilesDir value(c.type, c.value);
    ASSERT_TRUE(value.ok());
    if (c.expected.empty()) {
      EXPECT_THROW(sc.s.Root(), EScriptError);
    } else {
      EXPECT_EQ(sc.s.Root(), c.expected);
    }
  }
}

TEST(SetupScript, IntegerAndFlagValues) {
  struct Case {
    std::string line;
    int32_t minDisk;
    bool sel;
  } cases[] = {
      {"MinDiskSpace=0x100000\r\nSelAppFolder=2", 1048576, true},
      {"MinDiskSpace=abc\r\nSelAppFolder=0", 0, false},
      {"MinDiskSpace=4096", 4096, false},
  };
  for (const Case& c : cases) {
    Script sc("[Setup]\r\nRoot=C:\\\r\n" + c.line + "\r\n");
    EXPECT_EQ(sc.s.MinDiskSpace(), c.minDisk) << c.line;
    EXPECT_EQ(sc.s.SelAppFolder(), c.sel) << c.line;
  }
}

TEST(SetupScript, AppGroupDefaultsToTitleAndShortcutsAreNumbered) {
  Script sc(
      "[Setup]\r\nTitle=My App\r\nRoot=C:\\\r\n[Groups]\r\nSCount=2\r\nShortcut.0=A,,,,,,0,1,0,"
      "\r\nShortcut.10=B\r\n");
  EXPECT_EQ(sc.s.AppGroup(), "My App");
  EXPECT_EQ(sc.s.SCount(), 2);
  EXPECT_EQ(sc.s.Shortcut(0), "A,,,,,,0,1,0,");
  EXPECT_EQ(sc.s.Shortcut(1), "");
  EXPECT_EQ(sc.s.Shortcut(10), "B");
  EXPECT_EQ(ProgramGroupFolder(sc.s.AppGroup()),
            AddSlash(SpecialFolderPath("CommonPrograms")) + "My App");
}

TEST(SetupScript, ReadmeShortcutLine) {
  ShortcutLine line =
      ShortcutLine::Parse("Readme,Read me first,MyApp\\readme.txt,,MyApp,MyApp\\readme.txt,0,1,0,");
  ShellLinkArgs a = LinkForShortcut(line, ProgramGroupFolder("MyApp Tools"), "D:\\Apps\\");
  EXPECT_EQ(a.LinkFile, AddSlash(SpecialFolderPath("CommonPrograms")) + "MyApp Tools\\Readme.lnk");
  EXPECT_EQ(a.Description, "Read me first");
  EXPECT_EQ(a.Target, "D:\\Apps\\MyApp\\readme.txt");
  EXPECT_EQ(a.Arguments, "");
  EXPECT_EQ(a.WorkingFolder, "D:\\Apps\\MyApp");
  EXPECT_EQ(a.IconFile, "D:\\Apps\\MyApp\\readme.txt");
  EXPECT_EQ(a.IconIndex, 0);
  EXPECT_EQ(a.ShowCommand, 1);
  EXPECT_EQ(a.HotKey, 0);
}

TEST(SetupScript, ShortcutLineNumbersAndMissingCommas) {
  ShortcutLine hot = ShortcutLine::Parse("N,D,T,A,W,I,2,3,0x0641,");
  EXPECT_EQ(hot.IconIndex, 2);
  EXPECT_EQ(hot.ShowCommand, 3);
  EXPECT_EQ(hot.HotKey, 0x0641);
  ShortcutLine shortLine = ShortcutLine::Parse("N,D,T,A,W,I,2,");
  EXPECT_EQ(shortLine.ShowCommand, 0);
  EXPECT_EQ(shortLine.HotKey, 0);
  EXPECT_THROW(ShortcutLine::Parse("N,D,T,A,W,I,x,1,0,"), EConvertError);
  EXPECT_THROW(ShortcutLine::Parse("N,D,T,A,W,I,,1,0,"), EConvertError);
}

TEST(SetupScript, DerivedFolders) {
  const std::string install = InstallFolder("D:\\Apps\\", "MyApp");
  EXPECT_EQ(install, "D:\\Apps\\MyApp");
  EXPECT_EQ(WebShortcutFile(install, "My App"), "D:\\Apps\\MyApp\\My App.url");
  EXPECT_EQ(RemovalProgram(install), "D:\\Apps\\MyApp\\remover.exe");
}

// A per-machine install's links are all users': the common Start menu and the
// public desktop, where only administrators write, never the folders of the
// user who happens to run the setup.
TEST(SetupScript, LinksGoToAllUsersFolders) {
  const std::string common = SpecialFolderPath("CommonPrograms");
  const std::string publicDesktop = SpecialFolderPath("CommonDesktopDir");
  ASSERT_FALSE(common.empty());
  ASSERT_FALSE(publicDesktop.empty());
  EXPECT_EQ(ProgramGroupFolder("My App"), AddSlash(common) + "My App");
  EXPECT_EQ(DesktopFolder(), AddSlash(publicDesktop));
  // Under Wine as on Windows, the user's own folders are elsewhere.
  EXPECT_FALSE(
      SameFolder(ProgramGroupFolder("My App"), AddSlash(SpecialFolderPath("Programs")) + "My App"));
  EXPECT_FALSE(SameFolder(DesktopFolder(), SpecialFolderPath("DesktopDir")));
}
