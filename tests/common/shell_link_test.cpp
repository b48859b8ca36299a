/*
 * Saves shell links with CreateShellLink and compares what ReadLink finds in them, both the
 * ordinary fields and a second set of Header values. One link has every argument filled, one has
 * them empty or zero, and one cannot be saved at all.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "ITools.h"
#include "support/shell_link.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

TEST(ShellLinks, EveryGivenFieldIsStored) {
  TempDir dir;
  const std::string target = dir / "app.exe";
  // The target is a real file, though only two bytes long, since the link is read back and never
  // started.
  WriteFile(target, "MZ");
  const std::string lnk = dir / "App.lnk";
  // The key goes in the low byte and the modifiers in the high one: 'Q' is 0x51 and Ctrl with Alt
  // is 2 | 4, giving 0x0651.
  const uint16_t hotKey = MAKEWORD('Q', HOTKEYF_CONTROL | HOTKEYF_ALT);
  ASSERT_TRUE(CreateShellLink(lnk, "Runs the app", target, "/x \"y z\"", dir.path(),
                              dir / "icons.dll", 3, SW_SHOWMAXIMIZED, hotKey));
  LinkInfo r = ReadLink(lnk);
  ASSERT_TRUE(r.Loaded);
  EXPECT_EQ(r.Target, target);
  EXPECT_EQ(r.Arguments, "/x \"y z\"");
  EXPECT_EQ(r.WorkingFolder, dir.path());
  EXPECT_EQ(r.IconFile, dir / "icons.dll");
  EXPECT_EQ(r.IconIndex, 3);
  EXPECT_EQ(r.Description, "Runs the app");
  EXPECT_EQ(r.HotKey, hotKey);
  EXPECT_EQ(r.HeaderIconIndex, 3u);
  EXPECT_EQ(r.HeaderShowCommand, static_cast<uint32_t>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(r.HeaderHotKey, hotKey);
}

TEST(ShellLinks, EmptyAndZeroFieldsAreLeftUnset) {
  TempDir dir;
  const std::string target = dir / "app.exe";
  WriteFile(target, "MZ");
  const std::string lnk = dir / "Plain.lnk";
  // Show command 4 (show without activating) is stored as given; hot key 0 sets none.
  ASSERT_TRUE(CreateShellLink(lnk, "", target, "", "", "", 7, 4, 0));
  LinkInfo r = ReadLink(lnk);
  ASSERT_TRUE(r.Loaded);
  EXPECT_EQ(r.Target, target);
  EXPECT_EQ(r.Arguments, "");
  EXPECT_EQ(r.WorkingFolder, "");
  EXPECT_EQ(r.IconFile, "");  // no icon file: the index is not set either
  // Index 7 was passed in, so a 0 here shows that it was dropped.
  EXPECT_EQ(r.HeaderIconIndex, 0u);
  EXPECT_EQ(r.Description, "");
  EXPECT_EQ(r.HotKey, 0);
  EXPECT_EQ(r.HeaderHotKey, 0u);
  EXPECT_EQ(r.HeaderShowCommand, 4u);
}

// The folder for the link is never made, so saving fails, and the caller learns it from the result
// alone.
TEST(ShellLinks, AnUnsavableLinkGivesFalse) {
  TempDir dir;
  EXPECT_FALSE(CreateShellLink(dir / "no such folder\\x.lnk", "", dir / "a.exe", "", "", "", 0,
                               1, 0));
}

}  // namespace
