/*
 * Checks how texts become integers and how INI files are read and written on top of that rule. A
 * table runs texts through ParseIntegerText alone; the fixture then puts whole files into a
 * temporary folder and reads them through TScriptFile, so the same forms are tried bare and as
 * they arrive from a file. A read answers an unusable or absent value with the caller's default,
 * while a failed write throws.
 */
#include <gtest/gtest.h>

#include "Scripts.h"
#include "support/temp_dir.h"

using testsupport::TempDir;

namespace {

// An empty value means that the text is refused as a whole, which differs from converting to 0 as
// "-0" does.
struct IntegerCase {
  const char* text;
  std::optional<int32_t> value;
};

// Hex digits fill 32 bits that are then taken as signed, so "$80000000" is INT32_MIN, while the
// decimal 2147483648 is out of range and refused. A sign stands before the prefix: "-$10" is -16,
// but "0x-1" fails.
const IntegerCase kIntegerCases[] = {
    {"31", 31},
    {"  31", 31},
    {"0x1F", 31},
    {"0X1F", 31},
    {"$1f", 31},
    {"x1F", 31},
    {"X1f", 31},
    {"+31", 31},
    {"-31", -31},
    {"-$10", -16},
    {"+$10", 16},
    {"-0x10", -16},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$000000000000001F", 31},  // leading zeros do not count
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"007", 7},
    {"-0", 0},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},  // more than 32 bits
    {"31 ", std::nullopt},         // nothing may follow
    {" 31 ", std::nullopt},
    {"\t31", std::nullopt},  // only spaces are skipped
    {"abc", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"+-1", std::nullopt},
    {"- 1", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"$G1", std::nullopt},
    {"1.5", std::nullopt},
    {"0x-1", std::nullopt},
};

// Holds no state; it makes each table row a test of its own, so one wrong row does not hide the
// others.
class IntegerRule : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerRule, ConvertsOrRejects) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(ParseIntegerText(c.text), c.value) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Texts, IntegerRule, testing::ValuesIn(kIntegerCases));

class ScriptFileTest : public testing::Test {
 protected:
  TempDir dir;
  // Must stay declared after dir, which it is built from. This is only a path: no file exists
  // until Store or a write makes one.
  std::string file = dir / "config.set";

  void Store(const std::string& body) { testsupport::WriteFile(file, body); }
};

TEST_F(ScriptFileTest, ReadIntegerUsesTheRuleAndFallsBackToTheDefault) {
  Store(
      "[S]\r\nhex=0x1F\r\nHEX=0X1F\r\ndollar=$1f\r\nx=x1F\r\nspaced=  31\r\n"
      "trailing=\"31 \"\r\nword=abc\r\nempty=\r\nbig=2147483648\r\nmin=-2147483648\r\n"
      "all=$FFFFFFFF\r\nneg=-$10\r\n");
  TScriptFile ini(file);
  for (const char* key : {"hex", "HEX", "dollar", "x", "spaced"})
    EXPECT_EQ(ini.ReadInteger("S", key, 5), 31) << key;
  // The default 5 is none of the stored numbers, so a 5 here can only come from the fallback.
  for (const char* key : {"trailing", "word", "empty", "big", "absent"})
    EXPECT_EQ(ini.ReadInteger("S", key, 5), 5) << key;
  EXPECT_EQ(ini.ReadInteger("S", "min", 5), INT32_MIN);
  EXPECT_EQ(ini.ReadInteger("S", "all", 5), -1);
  EXPECT_EQ(ini.ReadInteger("S", "neg", 5), -16);
  EXPECT_EQ(ini.ReadInteger("Other", "hex", 5), 5);
}

// Words are not interpreted: "yes" is no integer, so it gives back whichever default is passed,
// first false and then true.
TEST_F(ScriptFileTest, ReadBoolIsAnIntegerNotZero) {
  Store("[S]\r\none=1\r\ntwo=2\r\nminus=-1\r\nzero=0\r\nyes=yes\r\ntrue=true\r\n");
  TScriptFile ini(file);
  EXPECT_TRUE(ini.ReadBool("S", "one", false));
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_TRUE(ini.ReadBool("S", "minus", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_FALSE(ini.ReadBool("S", "yes", false));
  EXPECT_TRUE(ini.ReadBool("S", "yes", true));
  EXPECT_FALSE(ini.ReadBool("S", "true", false));
  EXPECT_TRUE(ini.ReadBool("S", "absent", true));
}

TEST_F(ScriptFileTest, ReadStringCutsLongValuesAt1023Characters) {
  std::string longValue;
  // The running alphabet shows where the cut falls: the last character kept has index 1022, and
  // 1022 % 26 is 8, an 'i'.
  for (int i = 0; i < 1500; ++i) longValue += static_cast<char>('a' + i % 26);
  Store("[S]\r\nlong=" + longValue + "\r\nblank=\r\n");
  TScriptFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "long", "d"), longValue.substr(0, 1023));
  EXPECT_EQ(ini.ReadString("S", "blank", "d"), "");  // present but empty: not the default
  EXPECT_EQ(ini.ReadString("S", "absent", ""), "");
  EXPECT_EQ(ini.ReadString("S", "absent", "fallback"), "fallback");
  EXPECT_EQ(TScriptFile(dir / "missing.inf").ReadString("S", "k", "dflt"), "dflt");
}

TEST_F(ScriptFileTest, WritesRoundTripAndCreateTheFile) {
  TScriptFile ini(file);
  EXPECT_FALSE(testsupport::Exists(file));  // creation does not touch the file
  ini.WriteString("Settings", "Ext", "*.bak");
  ini.WriteBool("Settings", "On", true);
  ini.WriteBool("Settings", "Off", false);
  EXPECT_EQ(ini.ReadString("Settings", "Ext"), "*.bak");
  EXPECT_EQ(ini.ReadString("Settings", "On"), "1");
  EXPECT_EQ(ini.ReadString("Settings", "Off"), "0");
  EXPECT_TRUE(ini.ReadBool("Settings", "On", false));
  EXPECT_FALSE(ini.ReadBool("Settings", "Off", true));
  ini.WriteString("Settings", "Ext", "*.old");  // replaces, does not add
  EXPECT_EQ(ini.ReadString("Settings", "Ext"), "*.old");
  // Read while ini is still alive, so the old value must already be gone from the disk and not
  // just hidden from lookups.
  std::string text = testsupport::ReadFile(file);
  EXPECT_EQ(text.find("*.bak"), std::string::npos);
}

TEST_F(ScriptFileTest, AFailedWriteRaisesUnableToWrite) {
  // A file inside a folder that does not exist cannot be written.
  const std::string unwritable = dir / "no such folder\\config.set";
  // Construction accepts the bad path; the error comes with the first write.
  TScriptFile ini(unwritable);
  try {
    ini.WriteString("Settings", "Key", "v");
    FAIL() << "no error raised";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + unwritable);
  }
  EXPECT_THROW(ini.WriteBool("Settings", "Key", true), EIniFileException);
}

}  // namespace
