/*
 * Checks how a step pushes the robots in its way, through a whole chain of squares, and how
 * commands treat robots that are dead or already pushed. Robots join through addPlayer, and that
 * order, not their identifiers, decides who is pushed first and whose package ends up in front.
 * The game looks robots up in an index by square, so a position has to change through the game, as
 * moveRobot and pushMove do; checkInvariants compares the index with the positions.
 */
#include "engine/moves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/general/directions.h"
#include "tests/engine/turn_fixtures.h"

namespace engine {
namespace {

using namespace fixtures;
using model::Dir;

// Keeps the order robotsAt returns, because the tests check that order as well as who is there.
std::vector<std::int32_t> uidsAt(const Game& game, model::Position p) {
  std::vector<std::int32_t> out;
  for (const auto& r : robotsAt(game, p)) out.push_back(r->uid);
  return out;
}

// Gives the robot the package, then forgets the events of the setup.
void carry(Game& game, Robot& r, const model::Package& p) {
  // Goes through a real add and pick, so the square, its count, the load and packs stay
  // consistent, and the count ends where it began. The package must fit the robot's capacity:
  // otherwise it would stay on the ground and the BadPick event would be cleared unseen.
  addPackages(game, {{r.pos, {p}}});
  boardPick(game, r, p.uid);
  r.events.clear();
}

// The mover steps onto a square held by robots 1 and 2, robot 3 stands on
// the square beyond, and the square after that is free or a wall. Robots 1
// and 2 carry a package each; robot 3 carries one for its own square.
TEST(PushMove, ChainOfSquaresRecordsEventsInStepOrder) {
  struct Case {
    const char* row;
    bool moves;
    std::vector<std::string> events;  // mover, robot 1, robot 2, robot 3
  };
  // In the free row robot 1 pushes robot 3 on to (4,1), then moves to (3,1) itself; robot 2
  // follows without a push event of its own. With the wall at (4,1) robot 3 cannot move, so robot
  // 1 and the mover get BadPush. The packages leave their carriers in both rows, because a push
  // takes them before it is known whether anyone can move.
  const std::vector<Case> cases = {
      {".....",
       true,
       {"[GoodPush,Moved E]", "[WasPushed,Dropped 11,GoodPush,Moved E]",
        "[WasPushed,Dropped 12,Moved E]", "[WasPushed,Delivered 13,Moved E]"}},
      {"...#.",
       false,
       {"[BadPush]", "[WasPushed,Dropped 11,BadPush]", "[WasPushed,Dropped 12]",
        "[WasPushed,Delivered 13]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Table t = makeTable({c.row});
    Robot& r1 = *t.addPlayer(1, {2, 1}).robot;
    Robot& r2 = *t.addPlayer(2, {2, 1}).robot;
    Robot& r3 = *t.addPlayer(3, {3, 1}).robot;
    Robot& mover = *t.addPlayer(9, {1, 1}).robot;
    carry(*t.game, r1, pkg(11, {5, 5}));
    carry(*t.game, r2, pkg(12, {5, 5}));
    // Bound for the square robot 3 stands on, so the push delivers it there and scores its weight,
    // 7, instead of dropping it.
    carry(*t.game, r3, pkg(13, {3, 1}, 7));
    // The mover carries nothing, so its Spawned event has to be cleared separately.
    mover.events.clear();

    EXPECT_EQ(pushMove(*t.game, mover, Dir::E), c.moves);

    EXPECT_EQ(eventsText(mover), c.events[0]);
    EXPECT_EQ(eventsText(r1), c.events[1]);
    EXPECT_EQ(eventsText(r2), c.events[2]);
    EXPECT_EQ(eventsText(r3), c.events[3]);
    // Everyone shifts one square or nobody does, so a single offset gives all the expected
    // positions.
    const int step = c.moves ? 1 : 0;
    EXPECT_EQ(mover.pos, (model::Position{1 + step, 1}));
    EXPECT_EQ(r1.pos, (model::Position{2 + step, 1}));
    EXPECT_EQ(r2.pos, (model::Position{2 + step, 1}));
    EXPECT_EQ(r3.pos, (model::Position{3 + step, 1}));
    // The mark belongs to those who were pushed, even when they stayed where they were. The robot
    // that started the move does not get it and can still act.
    EXPECT_FALSE(mover.pushed);
    EXPECT_TRUE(r1.pushed && r2.pushed && r3.pushed);
    // Robot 2 dropped after robot 1's whole chain, so its package is in front.
    EXPECT_EQ(uidsOf(readBoardCell(*t.game, {2, 1})), (std::vector<std::int32_t>{12, 11}));
    // Two packages lie on (2,1). Package 13 was delivered, so (3,1) has no entry.
    EXPECT_EQ(t.game->groundMap(), (GroundMap{{{2, 1}, 2}}));
    EXPECT_EQ(r3.score, 7);
    EXPECT_EQ(uidsAt(*t.game, {2 + step, 1}), (std::vector<std::int32_t>{1, 2}));
  }
}

TEST(PushMove, RobotsOnOneSquareArePushedInParticipantOrderAndCarriedAlong) {
  // The robots join as 7, 5, 6, so an order sorted by identifier would show up as a failure.
  Table t = makeTable({"...."});
  Robot& r7 = *t.addPlayer(7, {2, 1}).robot;
  Robot& r5 = *t.addPlayer(5, {2, 1}).robot;
  Robot& r6 = *t.addPlayer(6, {2, 1}).robot;
  Robot& mover = *t.addPlayer(1, {1, 1}).robot;
  carry(*t.game, r7, pkg(70, {4, 4}));
  carry(*t.game, r5, pkg(50, {4, 4}));
  carry(*t.game, r6, pkg(60, {4, 4}));
  mover.events.clear();

  EXPECT_TRUE(pushMove(*t.game, mover, Dir::E));
  EXPECT_EQ(eventsText(r7), "[WasPushed,Dropped 70,Moved E]");
  EXPECT_EQ(eventsText(r5), "[WasPushed,Dropped 50,Moved E]");
  EXPECT_EQ(eventsText(r6), "[WasPushed,Dropped 60,Moved E]");
  // One GoodPush covers the whole step, however many robots were pushed.
  EXPECT_EQ(eventsText(mover), "[GoodPush,Moved E]");
  // Each package is dropped on the old square in front of the earlier ones: 70, then 50, then 60
  // gives {60,50,70}.
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {2, 1})), (std::vector<std::int32_t>{60, 50, 70}));
  EXPECT_EQ(uidsAt(*t.game, {3, 1}), (std::vector<std::int32_t>{7, 5, 6}));
  EXPECT_EQ(uidsAt(*t.game, {2, 1}), (std::vector<std::int32_t>{1}));
}

TEST(PushMove, WallsAndTheEdgeStopAMoveWithoutEvent) {
  Table t = makeTable({"#.", ".."});
  Robot& r = *t.addPlayer(1, {1, 1}).robot;
  // From (1,1), north is the wall at (1,2), while west and south lead off the board to (0,1) and
  // (1,0). BadPush is for a step that robots block, so none is recorded here.
  for (Dir d : {Dir::N, Dir::W, Dir::S}) {
    SCOPED_TRACE(model::showDir(d));
    EXPECT_FALSE(pushMove(*t.game, r, d));
    EXPECT_EQ(r.pos, (model::Position{1, 1}));
    EXPECT_EQ(eventsText(r), "[Spawned (1,1)]");
  }
}

TEST(PushMove, DeadRobotsAreNeitherPushedNorCounted) {
  Table t = makeTable({"..."});
  Robot& dead = *t.addPlayer(1, {2, 1}).robot;
  Robot& mover = *t.addPlayer(2, {1, 1}).robot;
  // The dead robot remains among the participants, since no refresh has run, and keeps its
  // position. The mover therefore enters an apparently occupied square with no GoodPush.
  killRobot(dead, "Bid 0");
  dead.events.clear();
  EXPECT_TRUE(pushMove(*t.game, mover, Dir::E));
  EXPECT_EQ(eventsText(mover), "[Spawned (1,1),Moved E]");
  EXPECT_EQ(eventsText(dead), "[]");
  EXPECT_EQ(dead.pos, (model::Position{2, 1}));
  EXPECT_EQ(uidsAt(*t.game, {2, 1}), (std::vector<std::int32_t>{2}));
}

TEST(PushMove, LethalSquareKillsTheRobotThatArrivesTheRestStillMoves) {
  Table t = makeTable({"..~"});
  // Keeps a reference to the table's own entry across the next addPlayer, so the table must not
  // move its players when it grows.
  RobotClient& pushed = t.addPlayer(1, {2, 1});
  Robot& mover = *t.addPlayer(2, {1, 1}).robot;
  EXPECT_TRUE(pushMove(*t.game, mover, Dir::E));
  // Death comes on arrival, before the step's own event, so Died stands ahead of Moved E.
  EXPECT_EQ(eventsText(*pushed.robot),
            "[Spawned (2,1),WasPushed,Died \"Stepped on lethal\" 0 5000,Moved E]");
  EXPECT_EQ(pushed.robot->pos, (model::Position{3, 1}));
  // Returns as soon as the server side closes; a stream left open would cost the full wait of two
  // seconds.
  EXPECT_EQ(pushed.peer.readUntilClosed(),
            "Robot 1 died.\n*** Reason: Stepped on lethal\n*** Score : 0\n*** Money : 5000\n");
  EXPECT_EQ(eventsText(mover), "[Spawned (1,1),GoodPush,Moved E]");

  // A mover stepping onto the lethal square itself: the move counts as made.
  EXPECT_TRUE(pushMove(*t.game, mover, Dir::E));
  EXPECT_EQ(mover.death, "Stepped on lethal");
  // The second step has no GoodPush: robot 1 lies dead on (3,1) and is not in the way.
  EXPECT_EQ(eventsText(mover),
            "[Spawned (1,1),GoodPush,Moved E,Died \"Stepped on lethal\" 0 5000,Moved E]");
}

TEST(RobotsAt, SeesParticipantChangesInParticipantOrder) {
  Table t = makeTable({"..."});
  Robot& a = *t.addPlayer(1, {1, 1}).robot;
  Robot& b = *t.addPlayer(2, {1, 1}).robot;
  t.addObserver();
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{1, 2}));

  // A newcomer put in front.
  RobotClient c = makeRobot(3, {1, 1});
  // Works on a copy and hands it back through setParticipants, which lets the game bring its index
  // in line with the new list.
  std::vector<Participant> ps = t.game->participants();
  ps.insert(ps.begin(), PlayerJoined{c.robot});
  t.game->setParticipants(ps);
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{3, 1, 2}));

  // A reordered list, and a robot the game moves to a square of its own.
  std::swap(ps[0], ps[1]);
  t.game->setParticipants(ps);
  t.game->moveRobot(b, {3, 1});
  // The list is now 1, 3, 2 and then the observer. Robot 2 has gone to (3,1), leaving 1 before 3
  // here, the reverse of the order before the swap.
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(uidsAt(*t.game, {3, 1}), (std::vector<std::int32_t>{2}));
  t.game->checkInvariants();

  // Moves keep the index in step.
  EXPECT_TRUE(pushMove(*t.game, a, model::Dir::E));
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(uidsAt(*t.game, {2, 1}), (std::vector<std::int32_t>{1}));
}

TEST(RobotsAt, RefreshKeepsTheIndexOfMovedRobotsAndDropsTheDead) {
  Table t = makeTable({"..."});
  Robot& a = *t.addPlayer(1, {1, 1}).robot;
  Robot& b = *t.addPlayer(2, {1, 1}).robot;
  Robot& c = *t.addPlayer(3, {1, 1}).robot;
  // Nobody leaves: the index the moves kept stays as it is.
  EXPECT_TRUE(pushMove(*t.game, b, model::Dir::E));
  refreshGame(*t.game);
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(uidsAt(*t.game, {2, 1}), (std::vector<std::int32_t>{2}));
  t.game->checkInvariants();

  // One leaves: the participant indices shift and the index follows them.
  a.death = "gone";
  // Dropping robot 1 shifts robot 2 from participant index 0-based 1 to 0, and robot 3 from 2 to
  // 1. An index left with the old numbers would point at the wrong robot or past the end.
  refreshGame(*t.game);
  EXPECT_EQ(uidsAt(*t.game, {1, 1}), (std::vector<std::int32_t>{3}));
  t.game->checkInvariants();
  // Moves a robot whose participant index has just shifted: the game must find it under the new
  // number, and put it after robot 2 on the square they now share.
  t.game->moveRobot(c, {2, 1});
  EXPECT_EQ(uidsAt(*t.game, {2, 1}), (std::vector<std::int32_t>{2, 3}));
  t.game->checkInvariants();
}

TEST(GameInvariantsDeathTest, APositionWrittenBehindTheGamesBackIsCaught) {
  Table t = makeTable({"..."});
  Robot& a = *t.addPlayer(1, {1, 1}).robot;
  t.game->checkInvariants();
  // Writes the field directly, so the index still has the robot at (1,1). Code that moves a robot
  // this way would break later lookups by square.
  a.pos = {2, 1};
  EXPECT_DEATH(t.game->checkInvariants(), "the square index differs");
}

TEST(RunCommand, PicksAndDropsEveryIdentifierInOrder) {
  Table t = makeTable({".."}, {{{1, 1}, {pkg(5, {2, 1}, 2)}}});
  Robot& r = *t.addPlayer(1).robot;
  // The missing 3 gives BadPick and does not stop the pick of 5. An empty list, as in the next
  // command, leaves no event at all.
  runCommand(*t.game, r, Pick{{3, 5}});
  runCommand(*t.game, r, Pick{{}});
  runCommand(*t.game, r, Drop{{5, 8}});
  EXPECT_EQ(eventsText(r), "[Spawned (1,1),BadPick 3,Picked 5,Dropped 5,BadDrop 8]");
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {1, 1})), (std::vector<std::int32_t>{5}));
}

TEST(RunCommand, DeadOrPushedRobotsDoNothingAPushUndoesAPick) {
  Table t = makeTable({"...."}, {{{2, 1}, {pkg(5, {4, 1}, 2)}}});
  Robot& pushed = *t.addPlayer(1, {2, 1}).robot;
  Robot& mover = *t.addPlayer(2, {1, 1}).robot;
  Robot& dead = *t.addPlayer(3, {4, 1}).robot;
  killRobot(dead, "Bid 0");
  // West is free, so only being dead keeps this robot at (4,1).
  runCommand(*t.game, dead, Move{Dir::W});
  EXPECT_EQ(dead.pos, (model::Position{4, 1}));

  // The order of these commands matters: the pick succeeds because the push comes after it. The
  // push then drops package 5 on (2,1) before moving the robot to (3,1), and the robot's own Move
  // and Drop are ignored without an event, so it does not go on to (4,1).
  runCommand(*t.game, pushed, Pick{{5}});
  runCommand(*t.game, mover, Move{Dir::E});
  runCommand(*t.game, pushed, Move{Dir::E});
  runCommand(*t.game, pushed, Drop{{5}});
  EXPECT_EQ(eventsText(pushed), "[Spawned (2,1),Picked 5,WasPushed,Dropped 5,Moved E]");
  EXPECT_EQ(pushed.pos, (model::Position{3, 1}));
  // The package picked earlier in the turn lies again where it was.
  EXPECT_EQ(uidsOf(readBoardCell(*t.game, {2, 1})), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(t.game->groundMap(), (GroundMap{{{2, 1}, 1}}));
}

}  // namespace
}  // namespace engine
