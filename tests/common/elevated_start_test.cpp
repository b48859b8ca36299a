// What the setup and removal programs trust when they run as administrator:
// the folders they make for themselves, libraries from System32, and the log
// path an administrator hands them.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <set>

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

// The folders' descriptor, read back as the system reads it: a protected DACL
// of exactly two entries, full control for SYSTEM and Administrators, passed on
// to files and folders made inside. Wine keeps no ACL on a folder, so the
// descriptor handed to CreateDirectory is what is checked; on Windows,
// "icacls <folder>" shows the same two entries and no inherited one.
TEST(PrivateFolder, OnlySystemAndAdministratorsAndNothingInherited) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(kPrivateFolderSddl,
                                                                   SDDL_REVISION_1, &sd, nullptr));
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
  ASSERT_EQ(size.AceCount, 2u);
  std::set<std::string> who;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    who.insert(SidText(&ace->SidStart));
  }
  EXPECT_EQ(who, (std::set<std::string>{"S-1-5-18", "S-1-5-32-544"}));
  LocalFree(sd);
}

TEST(PrivateFolder, IsMadeNewOrNotAtAll) {
  TempDir dir;
  const std::string folder = dir / "own";
  ASSERT_TRUE(MakePrivateFolder(folder));
  EXPECT_TRUE(IsFolder(folder));
  // A folder already at the name, anybody's, is never taken over.
  EXPECT_FALSE(MakePrivateFolder(folder));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MakePrivateFolder(dir / "missing\\own"));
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
