// What the setup and removal programs trust when they run as administrator:
// the folders they make for themselves, libraries from System32, and the log
// path an administrator hands them.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "ElevatedStart.h"
#include "ITools.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "";
  std::string s(text);
  LocalFree(text);
  return s;
}

// The folders' descriptors, read back as the system reads them: a protected
// DACL of exactly these entries, in this order, each passed on to files and
// folders made inside. The private folders: full control for SYSTEM and
// Administrators only. A product's folder outside Program Files: the same, and
// read and execute for Users, who may start what is installed but change
// nothing in it. Wine keeps no ACL on a folder, so the descriptor handed to
// CreateDirectory is what is checked; on Windows, "icacls <folder>" shows the
// same entries and no inherited one.
TEST(FolderDescriptors, OnlyTheirOwnEntriesAndNothingInherited) {
  using Entry = std::pair<std::string, ACCESS_MASK>;
  const ACCESS_MASK full = FILE_ALL_ACCESS, readAndExecute = FILE_GENERIC_READ | FILE_EXECUTE;
  const struct {
    const char* what;
    const char* sddl;
    std::vector<Entry> entries;
  } cases[] = {
      {"private folder", kPrivateFolderSddl, {{"S-1-5-18", full}, {"S-1-5-32-544", full}}},
      {"product folder",
       kProductFolderSddl,
       {{"S-1-5-18", full}, {"S-1-5-32-544", full}, {"S-1-5-32-545", readAndExecute}}},
  };
  EXPECT_EQ(readAndExecute, 0x1200a9u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1, &sd,
                                                                     nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the parent's entries would be inherited";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL lets everybody in";
    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    std::vector<Entry> entries;
    for (DWORD i = 0; i < size.AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
      EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
      entries.emplace_back(SidText(&ace->SidStart), ace->Mask);
    }
    EXPECT_EQ(entries, c.entries);
    // Nobody but SYSTEM and Administrators may write, delete or change rights.
    const ACCESS_MASK writes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                               WRITE_OWNER;
    for (const Entry& e : entries)
      if (e.first != "S-1-5-18" && e.first != "S-1-5-32-544") {
        EXPECT_EQ(e.second & writes, 0u) << e.first;
      }
    LocalFree(sd);
  }
}

TEST(FolderDescriptors, FoldersAreMadeNewOrNotAtAll) {
  const struct {
    const char* what;
    std::function<bool(const std::string&)> make;
  } makers[] = {
      {"private", [](const std::string& f) { return MakePrivateFolder(f); }},
      {"product", [](const std::string& f) { return MakeFolderWithSddl(f, kProductFolderSddl); }},
  };
  for (const auto& m : makers) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    const std::string folder = dir / "own";
    ASSERT_TRUE(m.make(folder));
    EXPECT_TRUE(IsFolder(folder));
    // A folder already at the name, anybody's, is never taken over.
    EXPECT_FALSE(m.make(folder));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(m.make(dir / "missing\\own"));
    EXPECT_FALSE(Exists(dir / "missing"));
  }
  // A descriptor that cannot be built makes no folder at all, rather than one
  // with whatever its parent passes on.
  TempDir dir;
  EXPECT_FALSE(MakeFolderWithSddl(dir / "own", "D:P(A;OICI;FA;;;no such account)"));
  EXPECT_FALSE(Exists(dir / "own"));
}

// A path handed in by an administrator: every part is walked for links.
TEST(LogPath, ALinkInAnyPartIsRefusedAndNothingIsWrittenThroughIt) {
  TempDir dir;
  MakeFolder(dir / "real");
  MakeFolder(dir / "elsewhere");
  ASSERT_TRUE(MakeFolderLink(dir / "linked", dir / "elsewhere"));
  ASSERT_TRUE(MakeFolderLink(dir / "real\\run.log", dir / "elsewhere"));
  const struct {
    std::string path;
    TLogOpen expected;
    std::string link;  // what FirstLinkInPath names
  } cases[] = {
      {dir / "real\\setup.log", TLogOpen::Opened, ""},
      {dir / "linked\\setup.log", TLogOpen::ThroughLink, dir / "linked"},
      {dir / "linked\\deeper\\setup.log", TLogOpen::ThroughLink, dir / "linked"},
      {dir / "real\\run.log", TLogOpen::ThroughLink, dir / "real\\run.log"},
      {dir / "real\\..\\linked\\setup.log", TLogOpen::ThroughLink, dir / "linked"},
      {"\\\\?\\" + dir / "real\\device.log", TLogOpen::NotPlainPath,
       "\\\\?\\" + dir / "real\\device.log"},
      {dir / "missing\\setup.log", TLogOpen::NotOpened, ""},
      {"", TLogOpen::NoLog, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.path.empty()) {
      EXPECT_EQ(FirstLinkInPath(c.path), c.link);
    }
    TRunLog log;
    EXPECT_EQ(OpenRunLog(log, c.path), c.expected);
    EXPECT_EQ(log.IsOpen(), c.expected == TLogOpen::Opened);
    log.Line("written");
  }
  EXPECT_EQ(ReadFile(dir / "real\\setup.log"), "written\r\n");
  EXPECT_FALSE(Exists(dir / "elsewhere\\setup.log"));
  EXPECT_FALSE(Exists(dir / "elsewhere\\deeper"));
  EXPECT_EQ(LogRefusedText(dir / "linked\\setup.log", TLogOpen::ThroughLink),
            "The log path \"" + dir / "linked\\setup.log" + "\" passes through the link \"" +
                dir / "linked" + "\": nothing was done.");
}

// Forms the file calls take otherwise than a walk of their text would see
// them are refused by their text alone; plain paths of a drive or a share,
// relative ones too, come back full.
TEST(LogPath, OnlyPlainPathsOfADriveOrAShareAreTaken) {
  TempDir dir;
  CurrentFolderKeeper keeper;
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  const std::string plain = dir / "logs\\setup.log";
  const struct {
    std::string path;
    std::string full;  // what PlainFullPath answers
  } cases[] = {
      {plain, plain},
      {"setup.log", dir / "setup.log"},
      {dir / "logs/./other/../setup.log", plain},
      {"\\\\server\\share\\logs\\setup.log", "\\\\server\\share\\logs\\setup.log"},
      {"\\??\\" + plain, ""},
      {"/?\?/" + plain, ""},
      {"\\\\?\\" + plain, ""},
      {"\\\\?\\GLOBALROOT\\??\\" + plain, ""},
      {"\\\\?\\UNC\\server\\share\\setup.log", ""},
      {"\\\\.\\" + plain, ""},
      {"//./" + plain, ""},
      {"\\\\.\\PhysicalDrive0", ""},
      {"NUL", ""},
      {dir / "logs\\COM1.log", ""},
      {plain + ":hidden", ""},
      {plain + "::$DATA", ""},
      {"\\\\server\\pipe\\setup.log", ""},
      {"\\\\server\\MailSlot\\setup.log", ""},
      {"\\\\server\\", ""},
      {"C:\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PlainFullPath(c.path), c.full);
  }
}

}  // namespace

// Called between the walk of a log path and its open; set by tests only.
extern void (*gBetweenLogWalkAndOpen)();

namespace {

std::function<void()> betweenWalkAndOpen;
void BetweenWalkAndOpen() { betweenWalkAndOpen(); }

// Judged by the file opened, not by its name: what each form of /LOG= comes
// to, and what lies on disk afterwards where it could have led. The lines go
// only into a log that was opened.
TEST(LogPath, IsJudgedByTheFileItOpens) {
  TempDir dir;
  MakeFolder(dir / "logs");
  MakeFolder(dir / "target");
  MakeFolder(dir / "windows");
  WriteFile(dir / "windows\\win.ini", "; for 16-bit app support\r\n[fonts]\r\n");
  const std::string winIni = ReadFile(dir / "windows\\win.ini");
  ASSERT_TRUE(MakeFolderLink(dir / "linked", dir / "target"));
  ASSERT_TRUE(MakeHardLink(dir / "logs\\hard.log", dir / "windows\\win.ini"));
  WriteFile(dir / "target\\kept.log", "kept\r\n");
  // A real folder at walk time that a link replaces before the open.
  auto linkedMeanwhile = [&] {
    ASSERT_TRUE(MoveFileA((dir / "moving").c_str(), (dir / "moved").c_str()));
    ASSERT_TRUE(MakeFolderLink(dir / "moving", dir / "target"));
  };
  const struct {
    const char* kind;
    std::string path;
    std::function<void()> arrange;  // before the log is opened
    std::function<void()> between;  // between the walk and the open
    TLogOpen outcome;
    std::string file;   // where it could have led
    std::string bytes;  // what is there afterwards; "none": nothing is
  } cases[] = {
      {"plain new path", dir / "logs\\new.log", [] {}, nullptr, TLogOpen::Opened,
       dir / "logs\\new.log", "line\r\n"},
      {"existing plain file", dir / "logs\\old.log",
       [&] { WriteFile(dir / "logs\\old.log", "earlier\r\n"); }, nullptr, TLogOpen::Opened,
       dir / "logs\\old.log", "earlier\r\nline\r\n"},
      {"a folder link in a parent", dir / "linked\\run.log", [] {}, nullptr, TLogOpen::ThroughLink,
       dir / "target\\run.log", "none"},
      {"an NT path through a link", "\\??\\" + dir / "linked\\nt.log", [] {}, nullptr,
       TLogOpen::NotPlainPath, dir / "target\\nt.log", "none"},
      {"the global root", "\\\\?\\GLOBALROOT\\??\\" + dir / "logs\\global.log", [] {}, nullptr,
       TLogOpen::NotPlainPath, dir / "logs\\global.log", "none"},
      {"a device path", "\\\\.\\" + dir / "logs\\device.log", [] {}, nullptr,
       TLogOpen::NotPlainPath, dir / "logs\\device.log", "none"},
      {"a stream", dir / "logs\\streamed.log:s", [] {}, nullptr, TLogOpen::NotPlainPath,
       dir / "logs\\streamed.log", "none"},
      {"a hard link to win.ini", dir / "logs\\hard.log", [] {}, nullptr, TLogOpen::OtherNames,
       dir / "windows\\win.ini", winIni},
      {"a link put in a parent after the walk", dir / "moving\\race.log",
       [&] { MakeFolder(dir / "moving"); }, linkedMeanwhile, TLogOpen::ThroughLink,
       dir / "target\\race.log", "none"},
      {"the same, to a file that is there", dir / "moving\\kept.log",
       [&] { MakeFolder(dir / "moving"); }, linkedMeanwhile, TLogOpen::ThroughLink,
       dir / "target\\kept.log", "kept\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(dir / "moving");
    RemoveAll(dir / "moved");
    c.arrange();
    betweenWalkAndOpen = c.between;
    gBetweenLogWalkAndOpen = c.between ? BetweenWalkAndOpen : nullptr;
    TRunLog log;
    const TLogOpen outcome = OpenRunLog(log, c.path);
    gBetweenLogWalkAndOpen = nullptr;
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(LogRefused(outcome), c.outcome != TLogOpen::Opened);
    EXPECT_EQ(log.IsOpen(), outcome == TLogOpen::Opened);
    log.Line("line");
    if (c.bytes == "none") {
      EXPECT_FALSE(Exists(c.file));
    } else {
      EXPECT_EQ(ReadFile(c.file), c.bytes);
    }
  }
  // The refused file itself stays: it is not this run's.
  EXPECT_EQ(ReadFile(dir / "logs\\hard.log"), winIni);
}

// The text a windowed run shows for each refusal names the path as given.
TEST(LogPath, EachRefusalSaysWhy) {
  const std::string nt = "\\??\\C:\\logs\\setup.log";
  EXPECT_EQ(LogRefusedText(nt, TLogOpen::NotPlainPath),
            "The log path \"" + nt +
                "\" is not a plain path of a drive or a share: nothing was "
                "done.");
  EXPECT_EQ(LogRefusedText("C:\\logs\\setup.log", TLogOpen::OtherNames),
            "The log file \"C:\\logs\\setup.log\" has more than one name (a hard link): nothing "
            "was done.");
}

// "<program>.local" beside a program, whatever it is: Windows would look
// there for the program's side-by-side libraries. A link counts as itself (on
// Windows also one whose target is gone; Wine hides such a link altogether).
TEST(LocalRedirection, AnythingAtTheNameCounts) {
  TempDir dir;
  const std::string program = dir / "QuorvelSetup.exe";
  WriteFile(program, "MZ");
  MakeFolder(dir / "elsewhere");
  const struct {
    const char* kind;
    std::function<void()> arrange;
    bool found;
  } cases[] = {
      {"nothing", [] {}, false},
      {"another program's", [&] { MakeFolder(dir / "remover.exe.local"); }, false},
      {"a file", [&] { WriteFile(program + ".local", ""); }, true},
      {"a folder", [&] { MakeFolder(program + ".local"); }, true},
      {"a folder link", [&] { ASSERT_TRUE(MakeFolderLink(program + ".local", dir / "elsewhere")); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(program + ".local");
    c.arrange();
    EXPECT_EQ(LocalRedirectionBeside(program), c.found);
  }
  // Before its target: Wine hides a link whose target is gone.
  RemoveAll(program + ".local");
  EXPECT_FALSE(LocalRedirectionBeside(""));
  EXPECT_EQ(LocalRedirectionText(program),
            "QuorvelSetup.exe.local lies beside this program; Windows would load libraries from "
            "it. Delete it and run the program again.");
}

TEST(SystemLibraries, AreFoundInSystem32AndNowhereElse) {
  char system[MAX_PATH];
  const UINT n = GetSystemDirectoryA(system, sizeof system);
  ASSERT_GT(n, 0u);
  HMODULE cabinet = LoadSystemLibrary("cabinet.dll");
  ASSERT_NE(cabinet, nullptr);
  char loaded[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(cabinet, loaded, sizeof loaded), 0u);
  EXPECT_TRUE(SameFolder(std::string(loaded).substr(0, std::string(loaded).rfind('\\')),
                         std::string(system, n)))
      << loaded;
  // A name that lies only beside the program is not found.
  EXPECT_EQ(LoadSystemLibrary("quorvel-no-such-library.dll"), nullptr);
}

}  // namespace
