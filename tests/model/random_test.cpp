#include "model/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace model {
namespace {

TEST(RandomTest, DrawsStayInRangesOfEveryWidth) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t lo, hi;
  };
  // Ranges wider than half the 64-bit values, whose width and offsets do not
  // fit in a signed 64-bit number, next to narrow ones and single values.
  const Case cases[] = {{kMin, kMax}, {kMin, kMax - 1}, {kMin, 0},  {-1, kMax},
                        {kMin, kMin}, {kMax, kMax},     {-3, 3},    {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    for (int i = 0; i < 200; ++i) {
      const std::int64_t v = drawInRange(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
    }
  }
  // Both ends of a narrow range are reached.
  bool low = false, high = false;
  for (int i = 0; i < 200 && !(low && high); ++i) {
    const std::int64_t v = drawInRange(-1, 0);
    low = low || v == -1;
    high = high || v == 0;
  }
  EXPECT_TRUE(low && high);
}

}  // namespace
}  // namespace model
