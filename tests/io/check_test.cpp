/*
 * Pins down the check macros: a failed condition ends the process with its place and text in the
 * message, and a holding condition runs once.
 */
#include "io/check.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckDeathTest, AFailedCheckNamesItsPlaceAndConditionAndAborts) {
  const int answer = 41;
  EXPECT_DEATH(CHECK(answer == 42), "check_test.cpp:[0-9]+: internal fault: check failed: answer == 42");
  EXPECT_DEATH(CHECK_MSG(answer > 50, "too small"), "check failed: answer > 50: too small");
}

TEST(CheckDeathTest, AHoldingCheckEvaluatesItsConditionOnce) {
  int calls = 0;
  CHECK(++calls == 1);
  CHECK_MSG(++calls == 2, "counted twice");
  EXPECT_EQ(calls, 2);
}

}  // namespace
