/*
 * Checks how a round's bids are judged, ordered and shown. Replies go through validateBids, which
 * charges or kills each robot and returns the accepted bids in list order; orderBids then sorts
 * those into running order, while bidsLine and logBids print them unsorted. Most tests build
 * robots whose client end they can also read, so state and the text sent are checked together. The
 * ordering tests make their accepted bids by hand, which lets them fix the tie-breaks.
 */
#include "engine/bids.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/game.h"
#include "engine/general/command_text.h"
#include "tests/engine/fixtures.h"

namespace engine {
namespace {

using fixtures::makeRobot;
using fixtures::RobotClient;
using model::Dir;

// The default command serves the cases where only the bid matters.
Reply reply(long bid, Command c = Move{Dir::N}) { return Reply{bid, std::move(c)}; }

// Every case gets a fresh robot, so neither money nor a death carries over to the next one.
TEST(ValidateBids, ChecksAndPaysEachReply) {
  struct Case {
    const char* name;
    long money;
    // Holds either a Reply or the text that stands in place of one, such as a time-out.
    ReplyResult result;
    // Without a value the robot must survive and its bid must be accepted.
    std::optional<std::string> death;
    long moneyAfter;
  };
  // The bid's absolute value is both tested and paid: -30 leaves 70 of 100, and -101 is refused
  // although it is below 100. A refused bid costs nothing. With no money, 0 still gives "Bid 0"
  // while 1 and -1 are too much.
  const Case cases[] = {
      {"bid of all the money", 100, reply(100), std::nullopt, 0},
      {"one above the money", 100, reply(101), "Bid too much", 100},
      {"negative beyond the money", 100, reply(-101), "Bid too much", 100},
      {"negative bid pays its absolute value", 100, reply(-30), std::nullopt, 70},
      {"bid 0", 100, reply(0), "Bid 0", 100},
      {"no money, bid 0", 0, reply(0), "Bid 0", 0},
      {"no money, bid 1", 0, reply(1), "Bid too much", 0},
      {"no money, bid -1", 0, reply(-1), "Bid too much", 0},
      {"timed out", 100, std::string("Timed out"), "Bad reply: Timed out", 100},
      {"empty line", 100, std::string(""), "Bad reply: ", 100},
      {"unparsed line kept letter for letter", 100, std::string("5 move N\r"),
       "Bad reply: 5 move N\r", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rc = makeRobot(1, {1, 1}, c.money);
    auto accepted = validateBids({{rc.robot, c.result}});
    EXPECT_EQ(rc.robot->death, c.death);
    EXPECT_EQ(rc.robot->money, c.moneyAfter);
    // A robot that dies here must not appear among the accepted bids.
    EXPECT_EQ(accepted.size(), c.death ? 0u : 1u);
    if (c.death) {
      // The death lines reach the client before the checks go on.
      EXPECT_EQ(rc.peer.readUntilClosed(), "Robot 1 died.\n*** Reason: " + *c.death +
                                               "\n*** Score : 0\n*** Money : " +
                                               std::to_string(c.moneyAfter) + "\n");
    }
  }
}

// The dead robot sits between two living ones, so the test shows both that its entry is skipped
// and that its neighbours keep their order.
TEST(ValidateBids, KeepsListOrderAndTheFirstReasonOfADeadRobot) {
  auto a = makeRobot(1, {1, 1}, 10);
  auto b = makeRobot(2, {1, 1}, 10);
  auto c = makeRobot(3, {1, 1}, 10);
  // Must come before validateBids: the error text passed for this robot below would otherwise
  // become its reason of death.
  killRobot(*b.robot, "<Connection broke>");
  auto accepted = validateBids({{a.robot, reply(3, Pick{{7}})},
                                {b.robot, std::string("<connection broke?>")},
                                {c.robot, reply(-5)}});
  // Stops the test on a wrong size, since the lines below index both entries.
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0].robot, a.robot);
  EXPECT_EQ(accepted[0].bid, 3);
  EXPECT_EQ(accepted[0].command, (Command{Pick{{7}}}));
  EXPECT_EQ(accepted[1].robot, c.robot);
  EXPECT_EQ(b.robot->death, "<Connection broke>");
  EXPECT_EQ(a.robot->money, 7);
  EXPECT_EQ(c.robot->money, 5);
  EXPECT_TRUE(validateBids({}).empty());
}

// Skips validateBids, so no money is checked or paid and the tie-break is the caller's.
AcceptedBid bid(const RobotPtr& r, long amount, std::int32_t tieBreak) {
  return AcceptedBid{r, amount, tieBreak, Move{Dir::N}};
}

TEST(OrderBids, HighestBidFirstThenHigherTieBreakThenListOrder) {
  auto r1 = makeRobot(1), r2 = makeRobot(2), r3 = makeRobot(3), r4 = makeRobot(4);
  struct Case {
    const char* name;
    std::vector<AcceptedBid> bids;
    std::vector<std::int32_t> order;  // uids
  };
  // Sorting uses the signed bid, unlike payment: 3, 2, -5 gives robots 1, 3, 2. A tie-break counts
  // only between equal bids, so robot 3 with bid 5 leads despite the lowest tie-break. In the
  // third case robot 3 wins by tie-break 2, and the rest stay as listed: 2, 1, 4.
  const Case cases[] = {
      {"signed bids", {bid(r1.robot, 3, 0), bid(r2.robot, -5, 0), bid(r3.robot, 2, 0)}, {1, 3, 2}},
      {"tie by tie-break",
       {bid(r1.robot, 4, -7), bid(r2.robot, 4, 9), bid(r3.robot, 5, -2147483647 - 1)},
       {3, 2, 1}},
      {"equal in both keep list order",
       {bid(r2.robot, 4, 1), bid(r1.robot, 4, 1), bid(r4.robot, 4, 1), bid(r3.robot, 4, 2)},
       {3, 2, 1, 4}},
      {"single", {bid(r4.robot, -1, 0)}, {4}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> got;
    // The result holds robots and commands without their bids, so the order is compared by uid.
    for (const auto& [robot, command] : orderBids(c.bids)) got.push_back(robot->uid);
    EXPECT_EQ(got, c.order);
  }
}

TEST(OrderBids, StableBeyondSmallLists) {
  // Long enough that an unstable sort would reorder equal entries.
  std::vector<AcceptedBid> bids;
  std::vector<std::int32_t> expected;
  for (std::int32_t uid = 0; uid < 100; ++uid) {
    // Ordering needs no client, so a bare robot with a uid is enough.
    auto r = std::make_shared<Robot>();
    r->uid = uid;
    // Odd uids bid 7 and even ones 3, all with tie-break 0, so the order must be 1, 3, ... 99 and
    // then 0, 2, ... 98.
    bids.push_back(bid(r, uid % 2 ? 7 : 3, 0));
  }
  for (std::int32_t uid = 1; uid < 100; uid += 2) expected.push_back(uid);
  for (std::int32_t uid = 0; uid < 100; uid += 2) expected.push_back(uid);
  std::vector<std::int32_t> got;
  for (const auto& [robot, command] : orderBids(bids)) got.push_back(robot->uid);
  EXPECT_EQ(got, expected);
}

// A negative result puts the first argument earlier. Bid 5 with tie-break 0 beats bid 4 with
// tie-break 100, so the tie-break never outweighs the bid.
TEST(CompareBids, SignSaysWhichRunsFirst) {
  auto r = makeRobot(1);
  EXPECT_LT(compareBids(bid(r.robot, 5, 0), bid(r.robot, 4, 100)), 0);
  EXPECT_GT(compareBids(bid(r.robot, -5, 0), bid(r.robot, 4, 0)), 0);
  EXPECT_LT(compareBids(bid(r.robot, 4, 2), bid(r.robot, 4, 1)), 0);
  EXPECT_EQ(compareBids(bid(r.robot, 4, 2), bid(r.robot, 4, 2)), 0);
}

// The amounts include one too large for 64 bits, which must print in full, and negative numbers
// stand without parentheses.
TEST(BidsLine, EntriesInTheOrderGiven) {
  auto r1 = makeRobot(1), r3 = makeRobot(3), rn = makeRobot(-5);
  EXPECT_EQ(bidsLine({}), "[]");
  EXPECT_EQ(bidsLine({AcceptedBid{r1.robot, 12, 0, Move{Dir::N}},
                      AcceptedBid{r3.robot, -4, 0, Pick{{7, 2}}},
                      AcceptedBid{rn.robot, mpz_class("-99999999999999999999"), 0, Drop{}}}),
            "[(1,12,Move N),(3,-4,Pick [7,2]),(-5,-99999999999999999999,Drop [])]");
  const auto entry = bidLogEntry(AcceptedBid{r3.robot, -4, 77, Pick{{7}}});
  EXPECT_EQ(std::get<0>(entry), 3);
  EXPECT_EQ(std::get<1>(entry), -4);
  EXPECT_EQ(std::get<2>(entry), (Command{Pick{{7}}}));
}

// The three bids differ, so the running order does not depend on the tie-breaks validateBids
// assigns.
TEST(ValidateBids, ThenOrderRunsHigherBidsFirstWhileTheLineKeepsParticipantOrder) {
  auto a = makeRobot(1), b = makeRobot(2), c = makeRobot(3);
  auto accepted =
      validateBids({{a.robot, reply(3)}, {b.robot, reply(-5)}, {c.robot, reply(2, Drop{})}});
  EXPECT_EQ(bidsLine(accepted), "[(1,3,Move N),(2,-5,Move N),(3,2,Drop [])]");
  std::vector<std::int32_t> got;
  for (const auto& [robot, command] : orderBids(accepted)) got.push_back(robot->uid);
  EXPECT_EQ(got, (std::vector<std::int32_t>{1, 3, 2}));
}

// The log is one end of a connected pair, which lets the test read back what the game wrote.
TEST(LogBids, ReachesObserversAndTheLogAtNormal) {
  auto obs = fixtures::makeObserver();
  auto log = fixtures::makeClientPair();
  auto r = makeRobot(1);
  auto game = newGame(model::Board(1, 1, {model::Ground::Plain}), {}, model::Verbosity::Normal,
                      std::nullopt, {PlayerJoined{r.robot}, ObserverJoined{obs.connection}},
                      log.stream);
  logBids(*game, {AcceptedBid{r.robot, 12, 0, Move{Dir::N}}});
  EXPECT_EQ(obs.peer.readLine(), "[(1,12,Move N)]");
  // Buffered text would not yet be at the peer when readAvailable looks for it.
  log.stream->flush();
  const std::string logged = log.peer.readAvailable();
  // Only the end is compared, as the log may already hold earlier lines; the leading line feed
  // requires the bids to start a line of their own.
  EXPECT_TRUE(logged.ends_with("\n[(1,12,Move N)]\n")) << logged;
}

}  // namespace
}  // namespace engine
