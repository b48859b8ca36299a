/*
 * Checks that the three global settings survive a trip through an ini-style file and fall back to
 * defaults when it is absent. Most tests pass a file in a temporary folder; one uses the default
 * path beside the test program.
 */
#include <gtest/gtest.h>

#include "ITools.h"
#include "settings.h"
#include "support/temp_dir.h"

using namespace cleaner;
using namespace testsupport;

namespace {

struct SettingsFixture : ::testing::Test {
  TempDir tmp;
  std::string file = tmp / "config.set";
  // Each value differs from its default, so a load that leaves a setting untouched is noticed.
  void SetUp() override {
    Confirmations = false;
    AutolaunchOstrand = false;
    SpecifiedExtension = "stale";
  }
  // Puts the defaults back, since the settings are globals shared with other tests.
  void TearDown() override {
    Confirmations = true;
    AutolaunchOstrand = true;
    SpecifiedExtension.clear();
  }
};

TEST_F(SettingsFixture, MissingFileGivesDefaultsAndCreatesNothing) {
  LoadSettings(file);
  EXPECT_TRUE(Confirmations);
  EXPECT_TRUE(AutolaunchOstrand);
  EXPECT_EQ(SpecifiedExtension, "");
  EXPECT_FALSE(Exists(file));
}

TEST_F(SettingsFixture, DefaultsSavedInKeyOrder) {
  LoadSettings(file);
  SaveSettings(file);
  const std::string text = ReadFile(file);
  const size_t section = text.find("[Settings]");
  const size_t c = text.find("Confirmations=1");
  const size_t a = text.find("AutolaunchOstrand=1");
  const size_t s = text.find("SpecifiedExtension=");
  // Absence is ruled out first: npos is the largest size_t, so a missing key could pass the order
  // checks below.
  ASSERT_NE(section, std::string::npos) << text;
  ASSERT_NE(c, std::string::npos) << text;
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(s, std::string::npos) << text;
  EXPECT_LT(section, c);
  EXPECT_LT(c, a);
  EXPECT_LT(a, s);
  // 19 is the length of "SpecifiedExtension="; only line breaks may follow it.
  EXPECT_EQ(text.find_first_not_of("\r\n", s + 19), std::string::npos) << "value not empty";
}

TEST_F(SettingsFixture, NonZeroReadsTrueAndIsWrittenBackAsOne) {
  WriteFile(file,
            "[Settings]\r\nConfirmations=5\r\nAutolaunchOstrand=0\r\nSpecifiedExtension=.log\r\n");
  LoadSettings(file);
  EXPECT_TRUE(Confirmations);
  EXPECT_FALSE(AutolaunchOstrand);
  EXPECT_EQ(SpecifiedExtension, ".log");
  SaveSettings(file);
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("Confirmations=1"), std::string::npos) << text;
  EXPECT_NE(text.find("AutolaunchOstrand=0"), std::string::npos) << text;
  EXPECT_NE(text.find("SpecifiedExtension=.log"), std::string::npos) << text;
  LoadSettings(file);
  EXPECT_TRUE(Confirmations);
  EXPECT_EQ(SpecifiedExtension, ".log");
}

TEST_F(SettingsFixture, FileBesideTheProgram) {
  const std::string path = AppPath() + "config.set";
  EXPECT_EQ(SettingsFilePath(), path);
  // Deleted before and after, so neither an earlier run nor this one leaves values behind.
  DeleteFileA(path.c_str());
  SpecifiedExtension = "*.abc";
  Confirmations = false;
  SaveSettings();
  // The globals are changed between saving and loading, so the expected values can only come from
  // the file.
  SpecifiedExtension.clear();
  Confirmations = true;
  LoadSettings();
  EXPECT_EQ(SpecifiedExtension, "*.abc");
  EXPECT_FALSE(Confirmations);
  DeleteFileA(path.c_str());
}

TEST_F(SettingsFixture, FailedWriteRaisesWithThePath) {
  // The parent folder does not exist, so the write must fail; reaching FAIL means that no
  // exception came.
  const std::string bad = tmp / "no such folder\\config.set";
  try {
    SaveSettings(bad);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad);
  }
}

}  // namespace
