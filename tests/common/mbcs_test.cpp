#include <gtest/gtest.h>

#include "MBCSUtil.h"

namespace {

TEST(LeadBytes, SingleByteCodePagesHaveNone) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(IsLeadByteOf(1252, static_cast<unsigned char>(b))) << b;
    EXPECT_FALSE(IsLeadByteOf(437, static_cast<unsigned char>(b))) << b;
  }
}

TEST(LeadBytes, DoubleByteCodePagesFollowTheirRanges) {
  // Shift-JIS: 0x81..0x9F and 0xE0..0xFC.
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsLeadByteOf(932, static_cast<unsigned char>(b)), lead) << b;
  }
  // GBK: 0x81..0xFE.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(IsLeadByteOf(936, static_cast<unsigned char>(b)), b >= 0x81 && b <= 0xFE) << b;
}

TEST(LeadBytes, TheSystemCodePageAgreesWithThePlatform) {
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(IsMbcsLeadByte(c), IsDBCSLeadByte(c) != 0) << b;
  }
}

TEST(LeadBytes, CharLengthKeepsPairsWholeAndLoneLeadBytesApart) {
  // A character is two bytes only when a lead byte has a byte after it; at the
  // very end a lead byte is a character of its own. ctest runs this once more on
  // code page 932 (common_tests_cp932), where 0x95 and 0xE0 lead.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool lead = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
    EXPECT_EQ(MbcsCharLength(std::string{'a', c, '\\'}, 1), lead ? 2u : 1u) << b;
    EXPECT_EQ(MbcsCharLength(std::string{'a', c}, 1), 1u) << b;
    EXPECT_EQ(MbcsCharLength(std::string{c}, 0), 1u) << b;
  }
}

// Only on code page 932: the other runs leave *Cp932 cases out by name.
TEST(LeadBytesCp932, CharLength) {
  ASSERT_EQ(GetACP(), 932u) << "needs code page 932";
  EXPECT_EQ(MbcsCharLength("\x95\x5C", 0), 2u);
  EXPECT_EQ(MbcsCharLength("\xE0\x41", 0), 2u);
  EXPECT_EQ(MbcsCharLength("\x95", 0), 1u);
  EXPECT_EQ(MbcsCharLength("\xA0\x5C", 0), 1u);  // half-width katakana: one byte
}

}  // namespace
