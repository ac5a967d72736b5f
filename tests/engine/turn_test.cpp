#include "engine/turn.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/engine/turn_fixtures.h"
#include "tests/io/test_support.h"

namespace engine {
namespace {

using namespace fixtures;
using model::Dir;
using model::Verbosity;

// Spells out the death lines by hand instead of calling deathReport, so the turn tests do not
// depend on it. The closing line feed is included, as the client receives it.
std::string deathLines(std::int32_t uid, const std::string& reason, const std::string& score,
                       const std::string& money) {
  return "Robot " + std::to_string(uid) + " died.\n*** Reason: " + reason +
         "\n*** Score : " + score + "\n*** Money : " + money + "\n";
}

TEST(TurnLines, PackageLine) {
  struct Case {
    std::vector<model::Package> pkgs;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{pkg(7, {3, 1}, 12), pkg(9, {5, 5}, 4)}, "7 3 1 12 9 5 5 4"},
      {{pkg(-2, {-1, 0}, -5)}, "-2 -1 0 -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(packageLine(c.pkgs), c.line);
    // Each package gives four words: identifier, destination x, destination y and weight. Two
    // packages give 8 words, and an empty list gives none.
    EXPECT_EQ(packageWords(c.pkgs).size(), 4 * c.pkgs.size());
  }
}

TEST(TurnLines, ObserverLines) {
  RobotClient a = makeRobot(2, {1, 1});
  RobotClient b = makeRobot(-1, {4, 3});
  b.robot->events.push_back(model::Moved{Dir::N});
  // Removes the Spawned event to show how a robot without events is listed: it keeps its entry,
  // with an empty list.
  a.robot->events.clear();
  EXPECT_EQ(positionsLine({a.robot, b.robot}), "[(2,(1,1)),(-1,(4,3))]");
  EXPECT_EQ(eventsLine({a.robot, b.robot}), "[(2,[]),(-1,[Spawned (4,3),Moved N])]");
  EXPECT_EQ(positionsLine({}), "[]");
  EXPECT_EQ(eventsLine({}), "[]");
  // Robots keep the order they are given in, but the ground is listed by x and then by y, so
  // (1,-1) comes before (1,2) although it was given last.
  EXPECT_EQ(showPackageMap({{{4, 1}, 1}, {{1, 2}, 3}, {{1, -1}, 2}}),
            "[((1,-1),2),((1,2),3),((4,1),1)]");
  EXPECT_EQ(showPackageMap({}), "[]");
}

// An event with nothing to show for itself, such as BadPick, WasPushed or GoodPush, becomes an
// empty word that still gets its separating space. That is why a failed pick between two other
// events leaves two spaces, and a GoodPush at the end leaves a trailing one.
TEST(TurnLines, ReportLineKeepsEmptyTokens) {
  using Pairs = std::vector<std::pair<std::int32_t, std::vector<model::Event>>>;
  struct Case {
    Pairs pairs;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{5, {}}}, "#5"},
      {{{1, {model::Spawned{{1, 1}}, model::BadPick{3}, model::Moved{Dir::N}}},
        {2, {model::Spawned{{1, 1}}}}},
       "#1 X 1 Y 1  N #2 X 1 Y 1"},
      {{{4, {model::Moved{Dir::E}, model::WasPushed{}}}, {6, {model::Picked{12}}}},
       "#4 E  #6 P 12"},
      {{{-5, {model::Dropped{-3}, model::Delivered{8}, model::GoodPush{}}}}, "#-5 D -3 D 8 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(reportLine(c.pairs), c.line);
  }
}

TEST(TurnLines, EventListsAreCopiesTakenAtTheCall) {
  using Events = std::vector<model::Event>;
  RobotClient a = makeRobot(3, {2, 2});
  RobotClient b = makeRobot(-1, {1, 1});
  logMoved(*a.robot, Dir::N);
  b.robot->events.clear();
  const auto lists = robotEventLists({a.robot, b.robot});
  const auto stored = turnEvents({a.robot, b.robot});
  // Recorded after both lists were taken, so this move must show up in neither of them.
  logMoved(*a.robot, Dir::E);

  const Events aEvents{model::Spawned{{2, 2}}, model::Moved{Dir::N}};
  EXPECT_EQ(lists, (std::vector<std::pair<std::int32_t, Events>>{{3, aEvents}, {-1, {}}}));
  EXPECT_EQ(stored, (std::vector<Events>{aEvents, {}}));
  // The stored lists are what the report line takes.
  EXPECT_EQ(reportLine({{3, stored[0]}, {-1, stored[1]}}), "#3 X 2 Y 2 N #-1");
}

// One player picks a package, carries it east and delivers it; the game is
// then over. Every byte the player, the observer and the log receive.
TEST(PlayTurn, OnePlayerGameToGameOver) {
  Table t = makeTable({"..."}, {{{1, 1}, {pkg(1, {2, 1}, 4)}}});
  RobotClient& player = t.addPlayer(1, {1, 1}, 100);
  ObserverClient& observer = t.addObserver();
  t.log();

  player.peer.send("10 Pick 1\n");
  playTurn(*t.game);
  EXPECT_EQ(player.peer.readAvailable(Ms{0}), "1 2 1 4\n");
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}),
            "[(1,(1,1))]\n[((1,1),1)]\n[(1,10,Pick [1])]\n[(1,[Spawned (1,1),Picked 1])]\n");
  EXPECT_EQ(t.log(), "[(1,10,Pick [1])]\n[(1,[Spawned (1,1),Picked 1])]\n");

  player.peer.send("5 Move E\n");
  playTurn(*t.game);
  // The report line arrives with the next package line.
  EXPECT_EQ(player.peer.readAvailable(Ms{0}), "#1 X 1 Y 1 P 1\n\n");
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}),
            "[(1,(1,1))]\n[]\n[(1,5,Move E)]\n[(1,[Moved E])]\n");
  t.log();

  player.peer.send("1 Drop 1\n");
  playTurn(*t.game);
  EXPECT_EQ(player.peer.readUntilClosed(), "#1 E\n\n" + deathLines(1, "Game over", "4", "84"));
  EXPECT_TRUE(player.peer.sawEof());
  EXPECT_EQ(observer.peer.readUntilClosed(), "[(1,(2,1))]\n[]\n[(1,1,Drop [1])]\n");
  EXPECT_TRUE(observer.peer.sawEof());
  EXPECT_EQ(t.log(), "[(1,1,Drop [1])]\n[(1,[Delivered 1,Died \"Game over\" 4 84])]\n");
  EXPECT_TRUE(t.game->participants().empty());
}

TEST(PlayTurn, UnusableReplyKillsAndNoReportLineFollows) {
  struct Case {
    const char* reply;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"garbage\n", "Bad reply: garbage"},
      {"", "Bad reply: Timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Table t = makeTable({".."}, {{{2, 1}, {pkg(1, {1, 1})}}}, Verbosity::Normal, 20);
    RobotClient& player = t.addPlayer(1);
    ObserverClient& observer = t.addObserver();
    player.peer.send(c.reply);
    playTurn(*t.game);
    std::string expected = "\n";  // the empty package line before the death lines
    expected += deathLines(1, c.reason, "0", "5000");
    EXPECT_EQ(player.peer.readUntilClosed(), expected);
    EXPECT_EQ(
        observer.peer.readAvailable(Ms{0}),
        "[(1,(1,1))]\n[((2,1),1)]\n[]\n[(1,[Spawned (1,1),Died \"" + c.reason + "\" 0 5000])]\n");
    ASSERT_EQ(t.game->participants().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ObserverJoined>(t.game->participants()[0]));
  }
}

// Two players on one square: the second's bid is too high. The survivor's
// report line lists both; events start afresh in the next turn.
TEST(PlayTurn, PlayerDyingInTheTurnIsListedButNotSentTheReportLine) {
  Table t = makeTable({"..", ".."}, {{{1, 1}, {pkg(5, {2, 2}, 3)}}});
  RobotClient& first = t.addPlayer(1);
  RobotClient& second = t.addPlayer(2);
  ObserverClient& observer = t.addObserver();
  first.peer.send("3 Move E\n");
  second.peer.send("5001 Move N\n");
  playTurn(*t.game);
  EXPECT_EQ(first.peer.readAvailable(Ms{0}), "5 2 2 3\n");
  EXPECT_EQ(second.peer.readUntilClosed(),
            "5 2 2 3\n" + deathLines(2, "Bid too much", "0", "5000"));
  // A bid of 5001 against 5000 of money is refused before it counts: the command is missing from
  // the third line and the money is still 5000 at death.
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}),
            "[(1,(1,1)),(2,(1,1))]\n[((1,1),1)]\n[(1,3,Move E)]\n"
            "[(1,[Spawned (1,1),Moved E]),(2,[Spawned (1,1),Died \"Bid too much\" 0 5000])]\n");

  first.peer.send("1 Move W\n");
  playTurn(*t.game);
  // The Died event is an empty word in the report line, hence the space after the second robot's
  // square. The last line feed is the empty package line for (2,1).
  EXPECT_EQ(first.peer.readAvailable(Ms{0}), "#1 X 1 Y 1 E #2 X 1 Y 1 \n\n");
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}),
            "[(1,(2,1))]\n[((1,1),1)]\n[(1,1,Move W)]\n[(1,[Moved W])]\n");
}

TEST(PlayTurn, FailedPackageLineFlushKillsBeforeTheReply) {
  Table t = makeTable({"..."}, {{{3, 1}, {pkg(1, {1, 1})}}});
  RobotClient& broken = t.addPlayer(1);
  RobotClient& other = t.addPlayer(2, {2, 1});
  ObserverClient& observer = t.addObserver();
  // The reply is there, but the package line cannot reach the client.
  broken.peer.send("50 Move E\n");
  broken.peer.close();
  other.peer.send("1 Move W\n");
  playTurn(*t.game);
  EXPECT_EQ(broken.robot->death, "<Connection broke>");
  // The waiting reply was not carried out, so its bid of 50 was not charged.
  EXPECT_EQ(broken.robot->money, 5000);
  // The dead robot's square counts as free.
  EXPECT_EQ(other.robot->pos, (model::Position{1, 1}));
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}),
            "[(1,(1,1)),(2,(2,1))]\n[((3,1),1)]\n[(2,1,Move W)]\n"
            "[(1,[Spawned (1,1),Died \"<Connection broke>\" 0 5000]),"
            "(2,[Spawned (2,1),Moved W])]\n");
  // Just the empty package line has arrived; the report line of this turn is still in the buffer.
  EXPECT_EQ(other.peer.readAvailable(Ms{0}), "\n");
}

TEST(PlayTurn, PlayerKilledWhileItsReportLineIsWritten) {
  Table t = makeTable({"..."}, {{{3, 1}, {pkg(1, {1, 1})}}});
  RobotClient& player = t.addPlayer(1);
  ObserverClient& observer = t.addObserver();
  // Every line leaves at once, so the report line meets the closed peer.
  player.robot->handle->setBuffering(io::Buffering::Line);
  // The client answers without a line feed and hangs up: the reply ends
  // only when the server reads the end of input, after the close.
  std::thread client([&player] {
    player.peer.readLine();
    player.peer.send("1 Move E");
    player.peer.close();
  });
  playTurn(*t.game);
  client.join();
  EXPECT_EQ(player.robot->death, "won't listen");
  EXPECT_TRUE(player.robot->events.empty());
  EXPECT_EQ(t.game->participants().size(), 2u);
  observer.peer.readAvailable(Ms{0});

  // The next turn lists it with no events, then drops it.
  playTurn(*t.game);
  EXPECT_EQ(observer.peer.readAvailable(Ms{0}), "[(1,(2,1))]\n[((3,1),1)]\n[]\n[(1,[])]\n");
  ASSERT_EQ(t.game->participants().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ObserverJoined>(t.game->participants()[0]));
}

TEST(PlayTurn, ObserversOnly) {
  struct Case {
    const char* name;
    model::EntryList entries;
    std::string lines;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"packages left", {{{1, 1}, {pkg(1, {1, 1})}}}, "[]\n[((1,1),1)]\n[]\n[]\n", false},
      {"ground empty: game over", {}, "[]\n[]\n[]\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = makeTable({"."}, c.entries);
    ObserverClient& observer = t.addObserver();
    playTurn(*t.game);
    EXPECT_EQ(c.closed ? observer.peer.readUntilClosed() : observer.peer.readAvailable(Ms{0}),
              c.lines);
    EXPECT_EQ(observer.peer.sawEof(), c.closed);
    EXPECT_EQ(t.game->participants().size(), c.closed ? 0u : 1u);
  }
}

// The report line leaves with the next package line in one send, also when
// it is longer than a stream's flush threshold.
TEST(PlayTurn, EachPlayersTurnLeavesInOneSendHoweverLongTheReportLine) {
  Table t = makeTable({"..."}, {{{3, 1}, {pkg(1, {1, 1})}}});
  auto [serverEnd, clientEnd] = iotest::packetSocketPair();
  ASSERT_GE(serverEnd, 0);
  io::Fd client(clientEnd);
  RobotPtr robot =
      newRobot(robotConfig(), 1, std::make_shared<io::TextStream>(io::Fd(serverEnd)));
  t.add(PlayerJoined{robot});

  // Every identifier of the pick is missing: one BadPick, an empty token,
  // each, so the report line grows one blank per identifier.
  const std::size_t misses = io::kFlushThreshold + 1000;
  std::string pick = "1 Pick";
  for (std::size_t i = 0; i < misses; ++i) pick += " 9";
  pick += '\n';
  // In pieces the server's reads take whole: a packet longer than a read
  // would lose its end.
  for (std::size_t at = 0; at < pick.size(); at += 16 << 10)
    ASSERT_TRUE(iotest::writeAll(client.get(), std::string_view(pick).substr(at, 16 << 10)));
  playTurn(*t.game);
  EXPECT_EQ(iotest::packets(client.get()), std::vector<std::string>{"\n"});

  ASSERT_TRUE(iotest::writeAll(client.get(), "1 Move E\n"));
  playTurn(*t.game);
  const std::string report = "#1 X 1 Y 1" + std::string(misses, ' ') + "\n";
  EXPECT_EQ(iotest::packets(client.get()), std::vector<std::string>{report + "\n"});
}

TEST(PlayTurn, LogsTheTurnsLinesByVerbosity) {
  const std::string bidsAndEvents = "[(1,1,Move E)]\n[(1,[Spawned (1,1),Moved E])]\n";
  const std::string positionsAndGround = "[(1,(1,1))]\n[((2,1),1)]\n";
  struct Case {
    Verbosity verbosity;
    std::string turnLog;
  };
  // Verbose logs the same four lines an observer gets, Normal leaves out positions and ground, and
  // Quiet logs nothing.
  const std::vector<Case> cases = {
      {Verbosity::Quiet, ""},
      {Verbosity::Normal, bidsAndEvents},
      {Verbosity::Verbose, positionsAndGround + bidsAndEvents},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.verbosity));
    Table t = makeTable({".."}, {{{2, 1}, {pkg(1, {1, 1})}}}, c.verbosity);
    // Taken before the turn, so the lines written when the game was made do not mix with the
    // turn's own; Quiet leaves this text empty too.
    const std::string start = t.log();
    RobotClient& player = t.addPlayer(1);
    player.peer.send("1 Move E\n");
    playTurn(*t.game);
    EXPECT_EQ(t.log(), c.turnLog);
    EXPECT_EQ(start.empty(), c.verbosity == Verbosity::Quiet);
  }
}

}  // namespace
}  // namespace engine
