#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "ITools.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

struct LinkReadBack {
  std::string target, arguments, workingFolder, iconFile, description;
  int iconIndex = -1;
  WORD hotKey = 0xFFFF;
  // From the link header: what Wine's IShellLinkA does not hand back.
  int32_t headerIconIndex = 0, headerShowCommand = 0;
  uint16_t headerHotKey = 0;
};

int32_t HeaderInt(const std::string& bytes, size_t at) {
  int32_t v = 0;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}

LinkReadBack ReadLink(const std::string& file) {
  LinkReadBack r;
  IShellLinkA* link = nullptr;
  EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&link))));
  IPersistFile* persist = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  std::wstring wide(file.begin(), file.end());
  EXPECT_TRUE(SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)));
  char buf[MAX_PATH * 2];
  buf[0] = 0;
  link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
  r.target = buf;
  buf[0] = 0;
  link->GetArguments(buf, sizeof buf);
  r.arguments = buf;
  buf[0] = 0;
  link->GetWorkingDirectory(buf, sizeof buf);
  r.workingFolder = buf;
  buf[0] = 0;
  link->GetIconLocation(buf, sizeof buf, &r.iconIndex);
  r.iconFile = buf;
  buf[0] = 0;
  link->GetDescription(buf, sizeof buf);
  r.description = buf;
  link->GetHotkey(&r.hotKey);
  persist->Release();
  link->Release();

  std::string bytes = ReadFile(file);
  EXPECT_GE(bytes.size(), 0x4Cu);
  if (bytes.size() >= 0x4C) {
    r.headerIconIndex = HeaderInt(bytes, 0x38);
    r.headerShowCommand = HeaderInt(bytes, 0x3C);
    r.headerHotKey = static_cast<uint16_t>(HeaderInt(bytes, 0x40));
  }
  return r;
}

TEST(ShellLinks, EveryGivenFieldIsStored) {
  TempDir dir;
  const std::string target = dir / "app.exe";
  WriteFile(target, "MZ");
  const std::string lnk = dir / "App.lnk";
  const uint16_t hotKey = MAKEWORD('Q', HOTKEYF_CONTROL | HOTKEYF_ALT);
  ASSERT_TRUE(CreateShellLink(lnk, "Runs the app", target, "/x \"y z\"", dir.path(),
                              dir / "icons.dll", 3, SW_SHOWMAXIMIZED, hotKey));
  LinkReadBack r = ReadLink(lnk);
  EXPECT_EQ(r.target, target);
  EXPECT_EQ(r.arguments, "/x \"y z\"");
  EXPECT_EQ(r.workingFolder, dir.path());
  EXPECT_EQ(r.iconFile, dir / "icons.dll");
  EXPECT_EQ(r.iconIndex, 3);
  EXPECT_EQ(r.description, "Runs the app");
  EXPECT_EQ(r.hotKey, hotKey);
  EXPECT_EQ(r.headerIconIndex, 3);
  EXPECT_EQ(r.headerShowCommand, SW_SHOWMAXIMIZED);
  EXPECT_EQ(r.headerHotKey, hotKey);
}

TEST(ShellLinks, EmptyAndZeroFieldsAreLeftUnset) {
  TempDir dir;
  const std::string target = dir / "app.exe";
  WriteFile(target, "MZ");
  const std::string lnk = dir / "Plain.lnk";
  // Show command 4 (show without activating) is stored as given; hot key 0 sets none.
  ASSERT_TRUE(CreateShellLink(lnk, "", target, "", "", "", 7, 4, 0));
  LinkReadBack r = ReadLink(lnk);
  EXPECT_EQ(r.target, target);
  EXPECT_EQ(r.arguments, "");
  EXPECT_EQ(r.workingFolder, "");
  EXPECT_EQ(r.iconFile, "");  // no icon file: the index is not set either
  EXPECT_EQ(r.headerIconIndex, 0);
  EXPECT_EQ(r.description, "");
  EXPECT_EQ(r.hotKey, 0);
  EXPECT_EQ(r.headerHotKey, 0);
  EXPECT_EQ(r.headerShowCommand, 4);
}

TEST(ShellLinks, AnUnsavableLinkGivesFalse) {
  TempDir dir;
  EXPECT_FALSE(CreateShellLink(dir / "no such folder\\x.lnk", "", dir / "a.exe", "", "", "", 0,
                               1, 0));
}

}  // namespace
