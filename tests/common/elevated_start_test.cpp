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
      {"\\\\?\\" + dir / "real\\device.log", TLogOpen::ThroughLink, "\\\\?\\" + dir / "real\\device.log"},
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
  EXPECT_NE(LogThroughLinkText(dir / "linked\\setup.log").find("\"" + dir / "linked" + "\""),
            std::string::npos);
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
