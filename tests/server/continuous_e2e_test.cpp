// The continuous mode against the real server: newcomers admitted in
// batches between turns, and packages put back on cleared squares.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

constexpr std::string_view kTwoPackages =
    "[((1,1),[Mk {uid = 1, dest = (2,1), weight = 10}]),"
    "((4,3),[Mk {uid = 2, dest = (1,3), weight = 5}])]";

// True once the greetings of `clients` have reached the join channel, within
// a bound: the server has read each greeting, and every thread started since
// `threads` was taken has ended (a greeting's thread ends once it has put its
// participant on the channel).
bool inJoinChannel(ServerUnderTest& s, const std::set<long>& threads,
                   const std::vector<TcpClient*>& clients) {
  for (TcpClient* c : clients) {
    if (!c->peerHasRead(5s)) return false;
  }
  return s.process->waitForThreadsToEnd(threads, 5s);
}

TEST(ContinuousE2E, AdmitsBatchesInFrontAndRefillsClearedSquares) {
  auto s = startServer({}, "ready for a continuous game", kPlainMap, kTwoPackages);
  ASSERT_TRUE(s);
  auto p1 = greet(s->port, "Player\n");
  ASSERT_TRUE(p1);
  // The refill after the admission finds every square occupied: (1,1)
  // still holds package 1 alone.
  EXPECT_EQ(p1->readLines(7), Lines(mapLinesThen({"1 50 5000", "#1 X 1 Y 1", "1 2 1 10"})));
  ASSERT_TRUE(p1->send("1 Pick 1\n"));
  EXPECT_EQ(p1->readLines(2), Lines({{"#1 X 1 Y 1 P 1", ""}}));

  // Two newcomers greet while the game waits for the player's reply; they
  // join together before the next turn.
  const auto threads = s->process->threadIds();
  auto observer = greet(s->port, "Observer\n");
  auto p3 = greet(s->port, "Player\n");
  ASSERT_TRUE(observer && p3);
  ASSERT_TRUE(inJoinChannel(*s, threads, {&*observer, &*p3}));
  ASSERT_TRUE(p1->send("1 Move N\n"));

  // The batch stands in front of the player already in the game, and the
  // cleared square (1,1) gets package 1 back as 1 + nextId (3).
  EXPECT_EQ(p3->readLines(7),
            Lines(mapLinesThen({"3 50 5000", "#3 X 1 Y 1 #1 X 1 Y 2", "4 2 1 10"})));
  EXPECT_EQ(observer->readLines(7),
            Lines(mapLinesThen({"[(2,1),(1,3)]", "[(3,(1,1)),(1,(1,2))]", "[((1,1),1),((4,3),1)]"})));
  EXPECT_EQ(p1->readLines(2), Lines({{"#1 N", ""}}));

  ASSERT_TRUE(s->process->waitForStdout("# 2 new players joined the game.\n", 5s));
  EXPECT_EQ(s->process->stdoutText().find("# ready for a continuous game\n"
                                          "4 3\n....\n....\n....\n"
                                          "[(2,1),(1,3)]\n"
                                          "# 1 new players joined the game.\n"
                                          "[(1,1,Pick [1])]\n"
                                          "[(1,[Spawned (1,1),Picked 1])]\n"
                                          "[(1,1,Move N)]\n"
                                          "[(1,[Moved N])]\n"
                                          "# 2 new players joined the game.\n"),
            0u)
      << s->process->stdoutText();
}

// Before each turn at most five waiting participants are admitted; the rest
// wait in the channel for the following turns.
TEST(ContinuousE2E, AdmitsAtMostFiveWaitingParticipantsBeforeATurn) {
  auto s = startServer({"-q"}, "ready for a continuous game");
  ASSERT_TRUE(s);
  auto p = greet(s->port, "Player\n");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->readLines(7));
  // Seven observers greet while the game waits for the player's reply.
  const auto threads = s->process->threadIds();
  std::vector<TcpClient> observers;
  for (int i = 0; i < 7; ++i) {
    auto o = greet(s->port, "Observer\n");
    ASSERT_TRUE(o);
    observers.push_back(std::move(*o));
  }
  std::vector<TcpClient*> waiting;
  for (auto& o : observers) waiting.push_back(&o);
  ASSERT_TRUE(inJoinChannel(*s, threads, waiting));
  ASSERT_TRUE(p->send("1 Move N\n"));
  EXPECT_EQ(p->readLines(2), Lines({{"#1 X 1 Y 1 N", ""}}));
  ASSERT_TRUE(s->process->waitForStdout("# 5 new players joined the game.\n", 5s));
  ASSERT_TRUE(p->send("1 Move N\n"));
  EXPECT_EQ(p->readLines(2), Lines({{"#1 N", ""}}));
  ASSERT_TRUE(s->process->waitForStdout("# 2 new players joined the game.\n", 5s));
  EXPECT_EQ(s->process->stdoutText(),
            "# ready for a continuous game\n# 1 new players joined the game.\n"
            "# 5 new players joined the game.\n# 2 new players joined the game.\n");
}

// A turn that leaves nothing on the ground while a robot still carries a
// package puts every configured entry back, with new identifiers each time.
TEST(ContinuousE2E, RefillsWhenTheGroundEmpties) {
  auto s = startServer({"-q"}, "ready for a continuous game");
  ASSERT_TRUE(s);
  auto p = greet(s->port, "Player\n");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->readLines(7), Lines(mapLinesThen({"1 50 5000", "#1 X 1 Y 1", "1 2 1 10"})));
  ASSERT_TRUE(p->send("1 Pick 1\n"));
  EXPECT_EQ(p->readLines(2), Lines({{"#1 X 1 Y 1 P 1", "3 2 1 10"}}));
  ASSERT_TRUE(p->send("1 Pick 3\n"));
  EXPECT_EQ(p->readLines(2), Lines({{"#1 P 3", "5 2 1 10"}}));
  EXPECT_EQ(s->process->stdoutText(),
            "# ready for a continuous game\n# 1 new players joined the game.\n");
}

}  // namespace
}  // namespace servertest
