/*
 * Checks how server::refillPackages puts configured packages back on squares that have become
 * empty, and which identifiers they get. Each test builds a game from an entry list, empties
 * squares through real robot picks, refills from the same list, then compares the identifiers on
 * the board and the game's nextId. The fixture keeps both the entries and the game, so start must
 * run before any other helper.
 */
#include "server/continuous.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/game.h"
#include "engine/robot.h"
#include "model/board.h"
#include "model/package.h"

namespace {

using model::Position;

model::Package pkg(std::int32_t uid) { return model::Mk(uid, {1, 1}, 3); }

// A game on a plain 4x3 board with the configured entries and no clients.
class RefillTest : public ::testing::Test {
 protected:
  // Can be called again within one test: it replaces both the entries and the game, so nextId
  // starts afresh.
  void start(model::EntryList entries) {
    packs = std::move(entries);
    game = engine::newGame(*model::parseMap("....\n....\n....\n"), packs, model::Verbosity::Quiet,
                           std::nullopt, {}, nullptr);
  }
  // Empties the square the way players do: a robot outside the game picks
  // up everything there.
  void clear(Position p) {
    engine::Robot picker;
    picker.pos = p;
    // Far above the weight of 3 that pkg gives, so a full load does not get in the way of emptying
    // a square.
    picker.capacity = 1000000;
    // Copied before the first pick, so the loop does not walk a list that the picks are changing.
    const std::vector<model::Package> there = engine::readBoardCell(*game, p);
    for (const auto& k : there) engine::boardPick(*game, picker, k.uid);
  }
  void clearAll() {
    // A square listed twice is harmless: the second pass finds no packages and picks nothing.
    for (const auto& [square, list] : packs) clear(square);
  }
  std::vector<std::int32_t> ids(Position p) const {
    std::vector<std::int32_t> out;
    for (const auto& k : engine::readBoardCell(*game, p)) out.push_back(k.uid);
    return out;
  }
  // The board and groundMap agree on every square.
  void expectConsistent() const {
    for (std::int32_t x = 1; x <= 4; ++x) {
      for (std::int32_t y = 1; y <= 3; ++y) {
        auto n = engine::readBoardCell(*game, {x, y}).size();
        auto it = game->groundMap().find({x, y});
        if (n == 0) {
          // An empty square must have no entry at all; a stored count of zero would fail here.
          EXPECT_EQ(it, game->groundMap().end()) << x << "," << y;
        } else {
          // The assertion leaves the function when the entry is missing, so the next line never
          // dereferences end().
          ASSERT_NE(it, game->groundMap().end()) << x << "," << y;
          EXPECT_EQ(std::size_t(it->second), n) << x << "," << y;
        }
      }
    }
  }

  model::EntryList packs;
  std::unique_ptr<engine::Game> game;
};

TEST_F(RefillTest, ShiftsIdentifiersByNextIdAndAdvancesIt) {
  start({{{1, 1}, {pkg(1), pkg(2), pkg(3)}},
         {{2, 2}, {pkg(4)}},
         {{3, 3}, {pkg(5), pkg(6), pkg(7), pkg(8), pkg(9), pkg(10)}}});
  ASSERT_EQ(game->nextId, 11);

  clearAll();
  // Each new identifier is the configured one plus the old nextId: 1 + 11 = 12 up to 10 + 11 = 21,
  // which leaves nextId at 22.
  server::refillPackages(*game, packs);
  EXPECT_EQ(ids({1, 1}), (std::vector<std::int32_t>{12, 13, 14}));
  EXPECT_EQ(ids({2, 2}), (std::vector<std::int32_t>{15}));
  EXPECT_EQ(ids({3, 3}), (std::vector<std::int32_t>{16, 17, 18, 19, 20, 21}));
  EXPECT_EQ(game->nextId, 22);
  expectConsistent();

  clear({2, 2});
  server::refillPackages(*game, packs);
  // The shift starts from the configured 4, not from the 15 just removed: 4 + 22 = 26.
  EXPECT_EQ(ids({2, 2}), (std::vector<std::int32_t>{26}));
  EXPECT_EQ(ids({1, 1}), (std::vector<std::int32_t>{12, 13, 14}));
  EXPECT_EQ(game->nextId, 27);
  expectConsistent();
}

TEST_F(RefillTest, SkipsSquaresThatHoldAnyPackage) {
  start({{{1, 1}, {pkg(1)}}, {{2, 1}, {pkg(2)}}});
  clearAll();
  // A package a robot dropped on a configured square keeps that square out.
  engine::addPackages(*game, {{{2, 1}, {pkg(40)}}});
  server::refillPackages(*game, packs);
  EXPECT_EQ(ids({1, 1}), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(ids({2, 1}), (std::vector<std::int32_t>{40}));
  // Follows the refilled 4 (1 + 3); the dropped package 40 does not raise it.
  EXPECT_EQ(game->nextId, 5);
  expectConsistent();
}

TEST_F(RefillTest, LooksAtEverySquareBeforePuttingAnythingDown) {
  // Two entries for one square: both are put back, the later in front.
  start({{{2, 2}, {pkg(1)}}, {{2, 2}, {pkg(2)}}});
  clearAll();
  server::refillPackages(*game, packs);
  // With nextId 3, the entries become 1 + 3 = 4 and 2 + 3 = 5. The first one put back does not
  // make the square count as occupied for the second.
  EXPECT_EQ(ids({2, 2}), (std::vector<std::int32_t>{5, 4}));
  EXPECT_EQ(game->nextId, 6);
  expectConsistent();
}

TEST_F(RefillTest, KeepsNextIdWhenNothingIsPutBack) {
  struct Case {
    const char* name;
    model::EntryList entries;
    bool clearFirst;
  };
  const Case cases[] = {
      {"every square still occupied", {{{1, 1}, {pkg(1)}}, {{2, 1}, {pkg(7)}}}, false},
      {"only empty entries selected", {{{1, 1}, {pkg(1)}}, {{3, 3}, {}}, {{4, 3}, {}}}, false},
      {"no entries at all", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.entries);
    if (c.clearFirst) clearAll();
    const std::int32_t before = game->nextId;
    // A copy, so the later comparison is against the state before the refill.
    const auto ground = game->groundMap();
    server::refillPackages(*game, packs);
    EXPECT_EQ(game->nextId, before);
    EXPECT_EQ(game->groundMap(), ground);
    expectConsistent();
  }
}

TEST_F(RefillTest, IdentifiersWrapAroundLikeMachineIntegers) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  start({{{1, 1}, {pkg(0), pkg(1)}}});
  clearAll();
  // Set after start, which would otherwise replace the game and this value. The shift then gives 0
  // + kMax = kMax and 1 + kMax, which wraps to kMin.
  game->nextId = kMax;
  server::refillPackages(*game, packs);
  EXPECT_EQ(ids({1, 1}), (std::vector<std::int32_t>{kMax, kMin}));
  // 1 + the largest new identifier, wrapped.
  EXPECT_EQ(game->nextId, kMin);
  expectConsistent();
}

}  // namespace
