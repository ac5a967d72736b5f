/*
 * Checks the order of the verbosity levels, the defaults of a fresh options record, and the step
 * that joins options with a loaded board and pack list into a full configuration. Board and packs
 * are built in memory, so no file is read.
 */
#include "model/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>

#include "model/general/squares.h"

namespace model {
namespace {

TEST(VerbosityTest, LevelsAreOrdered) {
  using V = Verbosity;
  EXPECT_LT(V::Quiet, V::Normal);
  EXPECT_LT(V::Normal, V::Verbose);
  EXPECT_LE(V::Normal, V::Normal);
  EXPECT_GT(V::Verbose, V::Quiet);
  EXPECT_EQ(V::Quiet <=> V::Verbose, std::strong_ordering::less);
  EXPECT_EQ(std::max(V::Normal, V::Quiet), V::Normal);
  EXPECT_EQ(std::min(V::Verbose, V::Normal), V::Normal);
  const V levels[] = {V::Quiet, V::Normal, V::Verbose};
  // Comparing all nine pairs ties == and < to the position in the array.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(levels[i] == levels[j], i == j);
      EXPECT_EQ(levels[i] < levels[j], i < j);
    }
  }
}

TEST(ConfigTest, Defaults) {
  const OptionsConfig c;
  EXPECT_EQ(c.port, 20005);
  EXPECT_EQ(c.mode, GameMode(Continuous{}));
  EXPECT_FALSE(c.map);
  EXPECT_FALSE(c.packs);
  EXPECT_EQ(c.fuel, 5000);
  EXPECT_EQ(c.capacity, 50);
  EXPECT_EQ(c.init, (Position{1, 1}));
  EXPECT_TRUE(c.inits.empty());
  EXPECT_EQ(c.verbosity, Verbosity::Normal);
  EXPECT_FALSE(c.timeout);
}

TEST(ConfigTest, WithFilesKeepsTheOtherFields) {
  // Each field is set to something other than its default, so one that withFiles failed to carry
  // over would be noticed.
  OptionsConfig options;
  options.port = 4321;
  options.mode = Robots{{RobotSpec{7, {2, 3}, "./bot --fast"}, RobotSpec{9, {1, 1}, "b"}}};
  options.map = "a.map";
  options.packs = "a.packs";
  // Too large for 64 bits, so narrowing on the way would change the value.
  options.fuel = mpz_class("123456789012345678901234567890");
  options.capacity = -4;
  options.init = {5, -6};
  // The repeated {2, 2} must survive, and in this order.
  options.inits = {{2, 2}, {3, 4}, {2, 2}};
  options.verbosity = Verbosity::Verbose;
  options.timeout = 250;

  // The result takes its map and packs from these arguments, not from the file names above.
  const Board board = blankMap(2);
  const EntryList packs{{{1, 2}, {Mk(1, {2, 2}, 10)}}};
  const Config c = options.withFiles(board, packs);

  EXPECT_EQ(c.map, board);
  ASSERT_EQ(c.packs.size(), 1u);
  EXPECT_EQ(c.packs[0].first, (Position{1, 2}));
  EXPECT_EQ(c.packs[0].second, packs[0].second);
  EXPECT_EQ(c.port, options.port);
  EXPECT_EQ(c.mode, options.mode);
  EXPECT_EQ(c.fuel, options.fuel);
  EXPECT_EQ(c.capacity, options.capacity);
  EXPECT_EQ(c.init, options.init);
  EXPECT_EQ(c.inits, options.inits);
  EXPECT_EQ(c.verbosity, options.verbosity);
  EXPECT_EQ(c.timeout, options.timeout);
  // The source record is left as it was.
  EXPECT_EQ(options.map, "a.map");
}

}  // namespace
}  // namespace model
