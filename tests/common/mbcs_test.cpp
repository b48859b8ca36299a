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

}  // namespace
