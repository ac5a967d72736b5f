/*
 * Compares the whole name returned by server::gameLogName with a literal for each row of a table
 * of hand-built times.
 */
#include "server/series.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace {

// Takes the full year and a month from 1: 2024, 3 is stored as 124, 2. The weekday (0 is Sunday)
// is not derived from the date, so it must match; only the pointer to the zone is kept.
std::tm calendar(int year, int month, int day, int wday, int h, int m, int s, const char* zone) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_wday = wday;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  t.tm_zone = zone;
  return t;
}

TEST(GameLogName, FormsTheNameFromTimePortAndGameNumber) {
  struct Case {
    std::tm time;
    std::uint16_t port;
    // Arbitrary precision, since the last row uses 2^65, too large for a 64-bit integer or
    // literal.
    mpz_class k;
    std::string name;
  };
  const Case cases[] = {
      // A day below 10 leaves two blanks, so two "_"; the colons stay.
      {calendar(2024, 3, 5, 2, 14, 3, 7, "CET"), 20005, 1,
       "game_Tue_Mar__5_14:03:07_CET_2024_20005_1.log"},
      {calendar(1999, 12, 17, 5, 9, 5, 0, "UTC"), 0, 12,
       "game_Fri_Dec_17_09:05:00_UTC_1999_0_12.log"},
      // Game numbers do not wrap.
      {calendar(2030, 7, 1, 1, 23, 59, 59, "CEST"), 65535, mpz_class("36893488147419103232"),
       "game_Mon_Jul__1_23:59:59_CEST_2030_65535_36893488147419103232.log"},
  };
  for (const Case& c : cases) {
    // Names the failing row; EXPECT_EQ lets the later rows still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(server::gameLogName(c.time, c.port, c.k), c.name);
  }
}

}  // namespace
