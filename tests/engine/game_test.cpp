/*
 * Checks the game's state as packages and participants change it: packages on squares, their
 * counts in groundMap, the next identifier, the log and the lines observers receive. The package
 * tests act through the engine's functions and then compare a square's list with the whole
 * groundMap, because the two are held separately and must agree. writeBoardCell changes a square
 * without touching its count, and two tests use that to provoke the checks on this agreement.
 * Robots' event texts are compared from Spawned onwards, so a stray event fails a test just as a
 * missing one does.
 */
#include "engine/game.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/general/game_ops.h"
#include "tests/engine/turn_fixtures.h"

namespace engine {
namespace {

using namespace fixtures;
using model::Verbosity;

// A typed empty list, because a bare {} cannot be an argument of EXPECT_EQ.
const std::vector<std::int32_t> kNone;

TEST(NewGame, PutsLaterEntriesInFrontCountsThemAndLogsStartLines) {
  const model::EntryList entries = {
      {{2, 3}, {pkg(4, {-1, 2}), pkg(9, {1, 1})}},
      {{1, 1}, {}},
      {{2, 3}, {pkg(2, {-1, 2})}},
  };
  Table t = makeTable({"....", "....", "...."}, entries);
  // The third entry names (2,3) again, so its package 2 goes in front of 4 and 9, while 4 and 9
  // keep the order of their own list.
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {2, 3})), (std::vector<std::int32_t>{2, 4, 9}));
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), kNone);
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{2, 3}, 3}}));
  EXPECT_EQ(t.game->nextId, 10);
  // Distinct destinations in first-occurrence order, a negative coordinate
  // without parentheses.
  EXPECT_EQ(t.log(), model::showMap(t.game->board) + "\n[(-1,2),(1,1)]\n");

  // Packages added later stand before those already there; empty lists
  // make no count.
  addPackages(*t.game, {{{2, 3}, {pkg(5, {1, 1}), pkg(6, {1, 1})}}, {{3, 1}, {}}});
  // The added list goes in front as a block: 5 stays before 6. The count rises from 3 to 5, and
  // comparing the whole map below also shows that the empty list for (3,1) left no entry with
  // count 0.
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {2, 3})), (std::vector<std::int32_t>{5, 6, 2, 4, 9}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{2, 3}, 5}}));
}

TEST(NewGame, WithoutPackages) {
  struct Case {
    const char* name;
    model::EntryList entries;
    Verbosity verbosity;
    bool logsStartLines;
  };
  // Entries with empty lists must behave like no entries: no counts, next identifier 0 and an
  // empty destination list. Quiet suppresses the start lines altogether, the map included.
  const std::vector<Case> cases = {
      {"no entries, Normal", {}, Verbosity::Normal, true},
      {"empty lists, Verbose", {{{1, 1}, {}}, {{2, 1}, {}}}, Verbosity::Verbose, true},
      {"no entries, Quiet", {}, Verbosity::Quiet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = makeTable({".."}, c.entries, c.verbosity);
    EXPECT_TRUE(t.game->groundMap().empty());
    EXPECT_EQ(t.game->nextId, 0);
    EXPECT_EQ(t.log(), c.logsStartLines ? model::showMap(t.game->board) + "\n[]\n" : "");
  }
}

TEST(NewGame, NextIdFollowsLargestIdentifier) {
  struct Case {
    std::vector<std::int32_t> ids;
    std::int32_t nextId;
  };
  // With -5 and -9 the largest is -5, so the next is -4; a search for the maximum that began at 0
  // would wrongly give 1. No package at all is the separate case that gives 0.
  const std::vector<Case> cases = {
      {{3, 7, 1}, 8}, {{-5, -9}, -4}, {{INT32_MAX}, INT32_MIN},  // machine integers wrap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    model::EntryList entries;
    for (auto id : c.ids) entries.push_back({{1, 1}, {pkg(id, {1, 1})}});
    Table t = makeTable({"."}, entries, Verbosity::Quiet);
    EXPECT_EQ(t.game->nextId, c.nextId);
  }
}

TEST(BoardPick, AbsentIdentifierOrTooHeavyChangesNothingOnTheBoard) {
  Table t = makeTable({".."}, {{{1, 1}, {pkg(1, {2, 1}, 6)}}});
  // The capacity is 5 and the package weighs 6, so the pick of 1 fails on weight, whereas the pick
  // of 2 fails because no such package lies here. Both leave the same kind of event, BadPick.
  Robot& r = *t.addPlayer(1, {1, 1}, 5000, 5).robot;
  boardPick(*t.game, r, 2);
  boardPick(*t.game, r, 1);
  EXPECT_EQ(eventsText(r), "[Spawned (1,1),BadPick 2,BadPick 1]");
  EXPECT_TRUE(r.packs.empty());
  EXPECT_EQ(r.load, 0);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{1, 1}, 1}}));
}

TEST(BoardPick, TakesPackagesUntilTheSquareIsEmpty) {
  Table t = makeTable({".."}, {{{1, 1}, {pkg(1, {2, 1}), pkg(2, {2, 1})}}});
  Robot& r = *t.addPlayer(1).robot;
  boardPick(*t.game, r, 2);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{1, 1}, 1}}));
  boardPick(*t.game, r, 1);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), kNone);
  // Taking the last package removes the square's entry from groundMap instead of leaving a count
  // of 0, which is what lets an empty map mean that nothing lies on the ground.
  EXPECT_TRUE(t.game->groundMap().empty());
  boardPick(*t.game, r, 1);
  EXPECT_EQ(eventsText(r), "[Spawned (1,1),Picked 2,Picked 1,BadPick 1]");
  // Picked packages go to the front of packs: 2 was taken first, then 1, giving {1,2}. The failed
  // third pick adds nothing to the load.
  EXPECT_EQ(uidsOf(r.packs), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(r.load, 2);
}

TEST(BoardPick, OfTwoWithOneIdentifierTakesTheMostRecentlyPut) {
  // The weights tell the two packages apart. The second entry is put in front, and the pick takes
  // the first match from the front, so weight 2 goes and weight 1 stays.
  Table t = makeTable({"."}, {{{1, 1}, {pkg(7, {1, 1}, 1)}}, {{1, 1}, {pkg(7, {1, 1}, 2)}}});
  Robot& r = *t.addPlayer(1).robot;
  boardPick(*t.game, r, 7);
  ASSERT_EQ(r.packs.size(), 1u);
  EXPECT_EQ(r.packs[0].weight, 2);
  ASSERT_EQ(readBoardCell(*t.game, {1, 1}).size(), 1u);
  EXPECT_EQ(readBoardCell(*t.game, {1, 1})[0].weight, 1);
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{1, 1}, 1}}));
}

TEST(BoardPick, SquareLeftWithPackagesButNoCountIsAnInternalFault) {
  Table t = makeTable({"."});
  // Writes the square directly, so groundMap has no entry for it. Two packages are needed for one
  // to remain after the pick, which is the state that must raise the fault.
  writeBoardCell(*t.game, {1, 1}, {pkg(1, {1, 1}), pkg(2, {1, 1})});
  Robot& r = *t.addPlayer(1).robot;
  // Caught by hand because the message is checked too, not just the exception's type.
  try {
    boardPick(*t.game, r, 1);
    FAIL() << "no fault raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "bug: groundMap is wrong");
  }
}

TEST(GameInvariantsDeathTest, ACountThatDiffersFromItsSquareIsCaught) {
  Table t = makeTable({".."}, {{{1, 1}, {pkg(1, {2, 1})}}});
  // Shows that the game passes before the change, so the death below can come only from the square
  // now holding two packages against a count of 1. EXPECT_DEATH runs its statement in a child
  // process and matches the text against what that process writes to standard error.
  t.game->checkInvariants();
  writeBoardCell(*t.game, {1, 1}, {pkg(1, {2, 1}), pkg(2, {2, 1})});
  EXPECT_DEATH(t.game->checkInvariants(), "groundMap differs from the packages on its square");
}

TEST(BoardDrop, DeliversOnTheDestinationElsePutsInFront) {
  Table t = makeTable({"...", "..."}, {{{1, 1}, {pkg(1, {1, 1}, 3), pkg(2, {3, 2}, 4)}}});
  Robot& r = *t.addPlayer(1).robot;
  boardPick(*t.game, r, 1);
  boardPick(*t.game, r, 2);
  ASSERT_TRUE(t.game->groundMap().empty());

  boardDrop(*t.game, r, 1);  // on its destination
  // The score grows by the package's weight, 3. A delivered package leaves the game: it is neither
  // on the square nor in the counts.
  EXPECT_EQ(r.score, 3);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), kNone);
  EXPECT_TRUE(t.game->groundMap().empty());

  // Package 2 is bound for (3,2), so dropping it at (1,1) scores nothing and gives the square its
  // count back. The second drop finds it gone and records BadDrop.
  boardDrop(*t.game, r, 2);  // one square off: lies on (1,1) now
  boardDrop(*t.game, r, 2);  // no longer carried
  EXPECT_EQ(r.score, 3);
  EXPECT_EQ(r.load, 0);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{1, 1}, 1}}));
  EXPECT_EQ(eventsText(r), "[Spawned (1,1),Picked 1,Picked 2,Delivered 1,Dropped 2,BadDrop 2]");

  // A dropped package stands in front of what lies there.
  boardPick(*t.game, r, 2);
  addPackages(*t.game, {{{1, 1}, {pkg(3, {2, 2})}}});
  boardDrop(*t.game, r, 2);
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{1, 1}, 2}}));
}

TEST(Report, SendsToEveryCurrentObserverAndLogsByLevel) {
  struct Case {
    Verbosity verbosity;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {Verbosity::Quiet, ""},
      {Verbosity::Normal, "normal\n"},
      {Verbosity::Verbose, "normal\nverbose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.verbosity));
    Table t = makeTable({"."}, {}, c.verbosity);
    // Reading the log also empties it, so this discards the start lines and the comparison at the
    // end sees just the reported ones.
    t.log();
    // These references are used after the third addObserver, so the table must not move its
    // observers when it grows.
    ObserverClient& gone = t.addObserver();
    ObserverClient& watching = t.addObserver();
    // The failed send closes this observer's connection and must not keep the line from the
    // others.
    gone.peer.close();
    t.game->report(Verbosity::Normal, "normal");
    t.game->report(Verbosity::Verbose, "verbose");
    // An observer joining between lines gets the lines that follow.
    ObserverClient& late = t.addObserver();
    t.game->report(Verbosity::Normal, "");
    // Verbosity filters the log but not the observers, who get the verbose line even in a Quiet
    // game. No waiting is needed, since report has already written the lines to the local socket.
    // An empty text still counts as a line and arrives as a lone line feed.
    EXPECT_EQ(watching.peer.readAvailable(Ms{0}), "normal\nverbose\n\n");
    EXPECT_EQ(late.peer.readAvailable(Ms{0}), "\n");
    EXPECT_FALSE(gone.connection->open);
    EXPECT_TRUE(watching.connection->open);
    EXPECT_EQ(t.log(), c.logged + (c.verbosity == Verbosity::Quiet ? "" : "\n"));
  }
}

TEST(Terrain, BoundsPassableLethalAndHomeSquares) {
  // Top row first: y = 2 holds a wall, a lethal square and a home base.
  const model::Board board = boardOf({"#~@", "..."});
  struct Case {
    model::Position p;
    bool inBounds;
    bool passable;
    bool lethal;
    bool home;
  };
  // Squares count from 1, so on this board of 3 by 2 both 0 and one past the edge are outside. A
  // lethal square is passable: robots may step on it, and die there. Everything outside is
  // impassable.
  const std::vector<Case> cases = {
      {{1, 1}, true, true, false, false},   {{3, 1}, true, true, false, false},
      {{1, 2}, true, false, false, false},  {{2, 2}, true, true, true, false},
      {{3, 2}, true, true, false, true},    {{0, 1}, false, false, false, false},
      {{4, 1}, false, false, false, false}, {{1, 0}, false, false, false, false},
      {{1, 3}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(model::showPosition(c.p));
    EXPECT_EQ(inMapBounds(board, c.p), c.inBounds);
    EXPECT_EQ(isPassable(board, c.p), c.passable);
    // Lethal and home are asked only for squares on the board, so this test fixes no answer for
    // those outside it.
    if (c.inBounds) {
      EXPECT_EQ(isLethalAt(board, c.p), c.lethal);
      EXPECT_EQ(isHomeBaseAt(board, c.p), c.home);
    }
  }
}

TEST(GameLists, LivingPlayersObserversAndGroundFollowTheGame) {
  Table t = makeTable({".."}, {{{1, 1}, {pkg(1, {2, 1})}}});
  Robot& a = *t.addPlayer(1).robot;
  t.addObserver();
  Robot& b = *t.addPlayer(2).robot;
  // Setting death is enough to take a robot off the living list; it need not have left the
  // participants.
  b.death = "gone";
  const std::vector<RobotPtr> living = livingRobots(*t.game);
  ASSERT_EQ(living.size(), 1u);
  EXPECT_EQ(living[0].get(), &a);
  ASSERT_EQ(gameObservers(*t.game).size(), 1u);
  // Compares pointers: the list must hold the very connection that joined, though it stands
  // between two players.
  EXPECT_EQ(gameObservers(*t.game)[0], t.observers[0].connection);
  EXPECT_FALSE(noGroundPackages(*t.game));
  boardPick(*t.game, a, 1);
  EXPECT_TRUE(noGroundPackages(*t.game));
}

TEST(NewGameFromConfig, TakesTheBoardPackagesVerbosityAndTimeOut) {
  model::Config config;
  config.map = boardOf({"..", ".."});
  config.packs = {{{2, 1}, {pkg(3, {1, 1})}}};
  config.verbosity = Verbosity::Quiet;
  config.timeout = 250;
  auto game = newGameFromConfig(config, {}, nullptr);
  EXPECT_EQ(game->board, config.map);
  EXPECT_EQ(game->groundMap(), (GroundMap{{{2, 1}, 1}}));
  // Package 3 gives 4, so packages from a configuration are counted and numbered just as those
  // passed to a new game directly.
  EXPECT_EQ(game->nextId, 4);
  EXPECT_EQ(game->verbosity, Verbosity::Quiet);
  EXPECT_EQ(game->timeout, 250);
}

}  // namespace
}  // namespace engine
