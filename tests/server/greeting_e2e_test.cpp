// Greetings against the real server: identifiers, start squares, and the
// connections that are closed without a reply.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

// Every connection uses up an identifier; "Player" greetings take the start
// squares of -j in order and then the -i square; "StartAt" takes none of them.
TEST(GreetingE2E, IdentifiersAndStartSquaresFollowTheConnections) {
  auto s = startServer({"-o", "5", "-j", "[(2,2),(3,3)]", "-i", "(4,1)"}, "ready for game");
  ASSERT_TRUE(s);
  auto p1 = greetAndWait(*s, "Player\n", "# a player joined. uid = 1\n");
  auto o2 = greetAndWait(*s, "Observer\n", "# an observer joined.\n");
  // A square on the board's far corner is on the board.
  auto p3 = greetAndWait(*s, "StartAt 4 3\n", "# a player joined. uid = 3\n");
  auto p4 = greetAndWait(*s, "(Player) and more words\n", "# a player joined. uid = 4\n");
  auto p5 = greetAndWait(*s, "Player\n", "# a player joined. uid = 5\n");
  ASSERT_TRUE(p1 && o2 && p3 && p4 && p5) << s->process->stdoutText();

  const std::string spawns = "#1 X 2 Y 2 #3 X 4 Y 3 #4 X 3 Y 3 #5 X 4 Y 1";
  EXPECT_EQ(p1->readLines(6), Lines(mapLinesThen({"1 50 5000", spawns})));
  EXPECT_EQ(p3->readLines(6), Lines(mapLinesThen({"3 50 5000", spawns})));
  EXPECT_EQ(p4->readLines(6), Lines(mapLinesThen({"4 50 5000", spawns})));
  EXPECT_EQ(p5->readLines(6), Lines(mapLinesThen({"5 50 5000", spawns})));
  EXPECT_EQ(o2->readLines(5), Lines(mapLinesThen({"[(2,1)]"})));
  EXPECT_EQ(s->process->stdoutText().find("# ready for game (5 players)\n"
                                          "# a player joined. uid = 1\n"
                                          "# an observer joined.\n"
                                          "# a player joined. uid = 3\n"
                                          "# a player joined. uid = 4\n"
                                          "# a player joined. uid = 5\n"),
            0u);
}

// First lines that are no greeting, and StartAt squares off the board, are
// closed at once without a reply; each still uses up an identifier.
TEST(GreetingE2E, UnreadableGreetingsAreClosedWithoutReply) {
  auto s = startServer({"-o", "1"}, "ready for game");
  ASSERT_TRUE(s);
  const std::vector<std::string> bad = {
      "\n",           "player\n",      "Players\n",      "StartAt 3\n",
      "StartAt 0 1\n", "StartAt 1 0\n", "StartAt 5 1\n", "StartAt 1 4\n",
      // More than the longest line, and no line feed.
      std::string((std::size_t(1) << 20) + 1, 'x'),
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text.substr(0, 16));
    auto c = greet(s->port, text);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->peerClosed(2s));
    EXPECT_EQ(c->rest(), "");
  }
  const std::string uid = std::to_string(bad.size() + 1);
  auto p = greetAndWait(*s, "Player\n", "# a player joined. uid = " + uid + "\n");
  ASSERT_TRUE(p) << s->process->stdoutText();
  EXPECT_EQ(p->readLines(6), Lines(mapLinesThen({uid + " 50 5000", "#" + uid + " X 1 Y 1"})));
}

// Only the first input is awaited for 2000 ms: a silent client is closed
// then, a line whose first byte came in time may end later, and the end of
// input ends the line.
TEST(GreetingE2E, OnlyTheFirstInputOfTheLineIsBoundedInTime) {
  auto s = startServer({"-o", "2"}, "ready for game");
  ASSERT_TRUE(s);
  auto silent = greet(s->port, "");
  auto slow = greet(s->port, "Obs");
  ASSERT_TRUE(silent && slow);
  EXPECT_FALSE(silent->peerClosed(1500ms));
  EXPECT_TRUE(silent->peerClosed(1500ms));
  EXPECT_EQ(silent->rest(), "");

  // Past the 2000 ms of the greeting.
  ASSERT_TRUE(slow->send("erver\n"));
  ASSERT_TRUE(s->process->waitForStdout("# an observer joined.\n", 5s));
  auto p = greet(s->port, "Player");
  ASSERT_TRUE(p);
  p->shutdownWrite();
  ASSERT_TRUE(s->process->waitForStdout("# a player joined. uid = 3\n", 5s))
      << s->process->stdoutText();
  EXPECT_EQ(p->readLines(6), Lines(mapLinesThen({"3 50 5000", "#3 X 1 Y 1"})));
  EXPECT_EQ(slow->readLines(5), Lines(mapLinesThen({"[(2,1)]"})));
}

// After its first input a greeting line has 10 s more and 64 KiB: a line
// finished 2.6 s after its first byte is greeted, and so is a line of
// exactly 64 KiB; one byte more without a line feed is closed at once.
TEST(GreetingE2E, AGreetingLineHasTenSecondsAndSixtyFourKibibytes) {
  auto s = startServer({"-o", "5"}, "ready for game");
  ASSERT_TRUE(s);
  constexpr std::size_t kLongest = std::size_t(64) << 10;
  auto slow = greet(s->port, "Pla");
  ASSERT_TRUE(slow);
  const auto slowStart = Clock::now();

  auto longest = greetAndWait(*s, "Player" + std::string(kLongest - 6, ' ') + "\n",
                              "# a player joined. uid = 2\n");
  ASSERT_TRUE(longest) << s->process->stdoutText();
  auto tooLong = greet(s->port, "Player" + std::string(kLongest - 5, ' '));
  ASSERT_TRUE(tooLong);
  EXPECT_TRUE(tooLong->peerClosed(2s));
  EXPECT_EQ(tooLong->rest(), "");

  // The client's own pace: the rest of its line comes 2.6 s after the start.
  std::this_thread::sleep_until(slowStart + 2600ms);
  ASSERT_TRUE(slow->send("yer\n"));
  EXPECT_TRUE(s->process->waitForStdout("# a player joined. uid = 1\n", 5s))
      << s->process->stdoutText();
  EXPECT_FALSE(slow->peerClosed(200ms));
}

// Many greetings that stall after their first input, each holding 60 KiB of
// "(" or a single byte: a newcomer is admitted and plays meanwhile, and every
// stalled connection is closed without a reply about 10 s after its first
// byte, not before.
TEST(GreetingE2E, StalledGreetingsAreClosedAfterTenSecondsWhileAPlayerPlays) {
  auto s = startServer({"-o", "1"}, "ready for game");
  ASSERT_TRUE(s);
  constexpr int kStalled = 300;
  struct Stalled {
    TcpClient client;
    Clock::time_point firstByte;
  };
  std::vector<Stalled> stalled;
  for (int i = 0; i < kStalled; ++i) {
    auto c = TcpClient::connect(s->port, 5s);
    ASSERT_TRUE(c) << "connection " << i;
    const auto firstByte = Clock::now();
    ASSERT_TRUE(c->send(i % 10 == 0 ? std::string("P") : std::string(60 << 10, '(')));
    stalled.push_back({std::move(*c), firstByte});
  }

  auto player = greet(s->port, "Player\n");
  ASSERT_TRUE(player);
  auto welcome = player->readLines(7, 5s);
  ASSERT_TRUE(welcome) << player->rest();
  EXPECT_EQ((*welcome)[4], std::to_string(kStalled + 1) + " 50 5000");
  for (int turn = 0; turn < 5; ++turn) {
    SCOPED_TRACE(turn);
    ASSERT_TRUE(player->send(turn % 2 == 0 ? "1 Move N\n" : "1 Move S\n"));
    auto lines = player->readLines(2, 5s);
    ASSERT_TRUE(lines) << player->rest();
    EXPECT_EQ((*lines)[0].rfind("#", 0), 0u) << (*lines)[0];
  }

  // None is closed well before its 10 s (the first one is the earliest).
  EXPECT_FALSE(stalled.front().client.peerClosed(std::chrono::ceil<std::chrono::milliseconds>(
      stalled.front().firstByte + 9s - Clock::now())));
  for (auto& c : stalled) EXPECT_FALSE(c.client.peerClosed(0ms));
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    SCOPED_TRACE(i);
    const auto deadline = stalled[i].firstByte + 13s;
    EXPECT_TRUE(stalled[i].client.peerClosed(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())));
    EXPECT_EQ(stalled[i].client.rest(), "");
  }
  EXPECT_TRUE(s->process->running());
  EXPECT_EQ(s->process->stderrText(), "");
}

// The port is taken before anything else happens: a port in use ends the
// program at once instead of leaving it waiting.
TEST(GreetingE2E, PortInUseEndsTheProgram) {
  auto first = startServer({"-o", "1"}, "ready for game");
  ASSERT_TRUE(first);
  TempDir dir;
  ServerProcess second({"-m", dir.writeFile("a.map", kPlainMap), "-k",
                        dir.writeFile("a.packs", kOnePackage), "-p", std::to_string(first->port),
                        "-o", "1"});
  EXPECT_EQ(second.waitExit(5s), std::optional<int>(1));
  EXPECT_NE(second.stderrText(), "");
  EXPECT_EQ(second.stdoutText(), "");
}

}  // namespace
}  // namespace servertest
