// Two cases that go wrong on purpose, kept out of the normal runs (DISABLED_).
// ctest runs them alone (common_tests_failure_report) and, as PE32, beside every
// other case (win32_unit_tests), and checks that a failure and a skip are
// reported line by line and that the run still ends with GoogleTest's summary,
// also where 32-bit Wine runs under qemu.
#include <gtest/gtest.h>

namespace {

TEST(ResultPrinter, DISABLED_FailsOnPurpose) {
  const int expected = 1;
  EXPECT_EQ(expected, 2) << "this failure is deliberate";
}

TEST(ResultPrinter, DISABLED_SkipsOnPurpose) {
  GTEST_SKIP() << "this skip is deliberate";
}

}  // namespace
