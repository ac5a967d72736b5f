/*
 * Tests a robot's life from spawning through picking and dropping to its death, and the lines its
 * client receives. Each test makes a robot joined to a test peer, calls the engine functions on
 * it, then checks the fields, the event list and the bytes at the peer. Output is buffered, so the
 * peer sees a line only after a flush or after killRobot, which delivers what is waiting and
 * closes the handle.
 */
#include "engine/robot.h"

#include <stdexcept>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "tests/engine/fixtures.h"

namespace engine {
namespace {

using fixtures::makeRobot;
using fixtures::RobotClient;
using model::Event;
using model::Mk;

TEST(NewRobot, StartsAtItsSquareWithOneSpawnedEvent) {
  auto rc = makeRobot(7, {3, 2}, 123, 40);
  const Robot& r = *rc.robot;
  EXPECT_EQ(r.uid, 7);
  EXPECT_EQ(r.pos, (model::Position{3, 2}));
  EXPECT_EQ(r.money, 123);
  EXPECT_EQ(r.capacity, 40);
  EXPECT_EQ(r.load, 0);
  EXPECT_EQ(r.score, 0);
  EXPECT_TRUE(r.packs.empty());
  EXPECT_FALSE(r.pushed);
  EXPECT_TRUE(isAlive(r));
  // The list is not empty at birth, so tests that compare whole event lists clear it first.
  EXPECT_EQ(r.events, (std::vector<Event>{model::Spawned{{3, 2}}}));
}

// The sum of load and weight is compared with the capacity: 40 + 10 = 50 is taken, 40 + 11 = 51 is
// refused. The weight's sign plays no part, so 50 - 5 = 45 fits, while 0 + 0 is still above a
// capacity of -1.
TEST(PickPackage, CapacityTestsTheNewLoadAlone) {
  struct Case {
    const char* name;
    long capacity, load, weight;
    bool taken;
  };
  const Case cases[] = {
      {"reaches capacity exactly", 50, 40, 10, true},
      {"exceeds by one", 50, 40, 11, false},
      {"weight 0 on a full robot", 50, 50, 0, true},
      {"negative weight lowers the load", 50, 50, -5, true},
      {"negative capacity refuses weight 0", -1, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rc = makeRobot(1, {1, 1}, 100, c.capacity);
    Robot& r = *rc.robot;
    // The carried package is put in directly, not through pickPackage, so load must be set by hand
    // to match its weight.
    const auto carried = Mk(1, {2, 2}, c.load);
    r.packs = {carried};
    r.load = c.load;
    r.events.clear();
    EXPECT_EQ(pickPackage(r, Mk(9, {5, 5}, c.weight)), c.taken);
    if (c.taken) {
      ASSERT_EQ(r.packs.size(), 2u);
      EXPECT_EQ(r.packs.front().uid, 9);  // most recently picked first
      EXPECT_EQ(r.load, c.load + c.weight);
      EXPECT_EQ(r.events, (std::vector<Event>{model::Picked{9}}));
    } else {
      // A refused pick leaves the packages and the load alone and records only the BadPick.
      EXPECT_EQ(r.packs.size(), 1u);
      EXPECT_EQ(r.load, c.load);
      EXPECT_EQ(r.events, (std::vector<Event>{model::BadPick{9}}));
    }
  }
}

// The robot stands on (4,4), the destination of package 3 but not of package 5. The result pairs a
// delivered flag with the package; both drops lower the load, but only the delivery adds the
// weight, 7, to the score.
TEST(DropPackage, DeliversOnTheDestinationAndDropsElsewhere) {
  auto rc = makeRobot(1, {4, 4});
  Robot& r = *rc.robot;
  ASSERT_TRUE(pickPackage(r, Mk(3, {4, 4}, 7)));
  ASSERT_TRUE(pickPackage(r, Mk(5, {4, 5}, 2)));
  r.events.clear();

  auto off = dropPackage(r, 5);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->first);
  EXPECT_EQ(off->second.uid, 5);
  EXPECT_EQ(r.load, 7);
  EXPECT_EQ(r.score, 0);

  auto on = dropPackage(r, 3);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->first);
  EXPECT_EQ(r.load, 0);
  EXPECT_EQ(r.score, 7);
  EXPECT_TRUE(r.packs.empty());
  EXPECT_EQ(r.events, (std::vector<Event>{model::Dropped{5}, model::Delivered{3}}));
}

// Both packages have identifier 3, so only the weights tell them apart: the load goes from 21 to 1
// when the newer one leaves.
TEST(DropPackage, OfTwoWithOneIdentifierTheNewerGoes) {
  auto rc = makeRobot(1);
  Robot& r = *rc.robot;
  ASSERT_TRUE(pickPackage(r, Mk(3, {9, 9}, 1)));
  ASSERT_TRUE(pickPackage(r, Mk(3, {9, 9}, 20)));
  auto d = dropPackage(r, 3);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->second.weight, 20);
  ASSERT_EQ(r.packs.size(), 1u);
  EXPECT_EQ(r.packs.front().weight, 1);
  EXPECT_EQ(r.load, 1);
}

TEST(DropPackage, UnknownIdentifierRecordsBadDropOnly) {
  auto rc = makeRobot(1);
  Robot& r = *rc.robot;
  ASSERT_TRUE(pickPackage(r, Mk(3, {9, 9}, 4)));
  r.events.clear();
  // An empty result means that no package left the robot, so there is nothing to put on the
  // ground.
  EXPECT_FALSE(dropPackage(r, 8));
  EXPECT_EQ(r.packs.size(), 1u);
  EXPECT_EQ(r.load, 4);
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.events, (std::vector<Event>{model::BadDrop{8}}));
}

// Negative numbers stand bare here, unlike in the greeting text. The 30-digit score is too long
// for a 64-bit integer and must still print in full. The report has no final line feed; the client
// receives one when the robot is killed.
TEST(DeathReport, NumbersInDecimalNeverParenthesised) {
  EXPECT_EQ(deathReport(-5, "Bid 0", -3, 0),
            "Robot -5 died.\n*** Reason: Bid 0\n*** Score : -3\n*** Money : 0");
  EXPECT_EQ(deathReport(2, "Bad reply: ", mpz_class("123456789012345678901234567890"), 7),
            "Robot 2 died.\n*** Reason: Bad reply: \n*** Score : "
            "123456789012345678901234567890\n*** Money : 7");
}

TEST(KillRobot, ClientGetsBufferedLinesThenExactDeathLinesThenEnd) {
  auto rc = makeRobot(12, {1, 1}, 4999);
  Robot& r = *rc.robot;
  r.score = 30;
  // This line is still in the buffer when the robot dies and must reach the client ahead of the
  // death lines.
  tellRobot(r, "#12 X 1 Y 1");
  killRobot(r, "Stepped on lethal");
  EXPECT_EQ(r.death, "Stepped on lethal");
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events.back(), (Event{model::Died{"Stepped on lethal", 30, 4999}}));
  EXPECT_EQ(rc.peer.readUntilClosed(),
            "#12 X 1 Y 1\n"
            "Robot 12 died.\n*** Reason: Stepped on lethal\n*** Score : 30\n*** Money : 4999\n");
  EXPECT_TRUE(rc.peer.sawEof());
  EXPECT_TRUE(r.handle->isClosed());
}

// The first reason stands: a later kill neither replaces it nor adds an event, and the client gets
// a single set of death lines.
TEST(KillRobot, SecondKillChangesNothing) {
  auto rc = makeRobot(3);
  Robot& r = *rc.robot;
  killRobot(r, "Bid 0");
  const auto events = r.events;
  killRobot(r, "Game over");
  EXPECT_EQ(r.death, "Bid 0");
  EXPECT_EQ(r.events, events);
  EXPECT_EQ(rc.peer.readUntilClosed(),
            "Robot 3 died.\n*** Reason: Bid 0\n*** Score : 0\n*** Money : 5000\n");
}

// With nothing buffered the death lines are the first output to meet the closed peer; otherwise
// older output waits before them. Either way the failure stays inside killRobot, and the death is
// recorded and the handle closed.
TEST(KillRobot, VanishedClientEndsQuietlyAndReleasesTheConnection) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "with buffered output" : "nothing buffered");
    auto rc = makeRobot(4);
    Robot& r = *rc.robot;
    if (pending) tellRobot(r, "7 3 1 12");
    rc.peer.close();
    EXPECT_NO_THROW(killRobot(r, "Game over"));
    EXPECT_FALSE(isAlive(r));
    EXPECT_EQ(r.death, "Game over");
    EXPECT_TRUE(std::holds_alternative<model::Died>(r.events.back()));
    EXPECT_TRUE(r.handle->isClosed());
  }
}

// True means the action finished, false that an IoError was swallowed. Other exceptions pass
// through, so that programming errors are not hidden.
TEST(IgnoreDeathIOErrors, EndsQuietlyOnInputOutputFailuresOnly) {
  EXPECT_TRUE(ignoreDeathIOErrors([] {}));
  EXPECT_FALSE(ignoreDeathIOErrors([] { throw io::IoError("gone"); }));
  EXPECT_THROW(ignoreDeathIOErrors([] { throw std::logic_error("bug"); }), std::logic_error);
}

TEST(TellRobot, LineWaitsInTheBufferUntilFlushed) {
  auto rc = makeRobot(1);
  // An empty text is still a line: the client receives a bare line feed for it.
  tellRobot(*rc.robot, "");
  tellRobot(*rc.robot, "7 3 1 12 9 5 5 4");
  EXPECT_EQ(rc.peer.readAvailable(), "");
  rc.robot->handle->flush();
  EXPECT_EQ(rc.peer.readLines(2), "\n7 3 1 12 9 5 5 4\n");
  EXPECT_TRUE(isAlive(*rc.robot));
}

TEST(TellRobot, BrokenStreamKillsWithWontListen) {
  auto rc = makeRobot(1);
  Robot& r = *rc.robot;
  // Leaves bytes in the buffer, so that the flush after the close has something to fail on.
  tellRobot(r, "package line");
  rc.peer.close();
  EXPECT_THROW(r.handle->flush(), io::IoError);
  // The broken stream turns into the robot's death here, not into an exception for the caller.
  EXPECT_NO_THROW(tellRobot(r, "report line"));
  EXPECT_EQ(r.death, "won't listen");
  EXPECT_TRUE(r.handle->isClosed());
  // A line to a dead robot is lost without a trace.
  const auto events = r.events;
  EXPECT_NO_THROW(tellRobot(r, "another"));
  EXPECT_EQ(r.death, "won't listen");
  EXPECT_EQ(r.events, events);
}

TEST(TellRobotAndReset, ClearsEventsAndPushedMark) {
  auto rc = makeRobot(1);
  Robot& r = *rc.robot;
  r.pushed = true;
  logMoved(r, model::Dir::N);
  tellRobotAndReset(r, "#1 X 1 Y 1 N");
  EXPECT_TRUE(r.events.empty());
  EXPECT_FALSE(r.pushed);
  // The reset does not flush: the line waits in the buffer like any other.
  r.handle->flush();
  EXPECT_EQ(rc.peer.readLine(), "#1 X 1 Y 1 N");
}

TEST(TellRobotAndReset, GivesBackTheRoomOfATurnWithManyEvents) {
  // The bottom robot of a pile of a thousand is pushed once by each of them.
  auto rc = makeRobot(1);
  Robot& r = *rc.robot;
  for (int i = 0; i < 1000; ++i) logWasPushed(r);
  tellRobotAndReset(r, "#1");
  EXPECT_TRUE(r.events.empty());
  // A vector keeps its capacity when cleared, so emptying the list alone would leave room for a
  // thousand events; the storage itself must be given back.
  EXPECT_LE(r.events.capacity(), 64u);
  // The list must still take events after its storage was released.
  logMoved(r, model::Dir::N);
  tellRobotAndReset(r, "#1 N");
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace engine
