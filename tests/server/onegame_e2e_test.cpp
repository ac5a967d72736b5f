// The one-game mode against the real server: gathering, admission lines, a
// game played to its end, and the program's end.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

TEST(OneGameE2E, PlayerAndObserverPlayToGameOver) {
  auto s = startServer({"-o", "2"}, "ready for game");
  ASSERT_TRUE(s);
  auto player = greetAndWait(*s, "Player\n", "# a player joined. uid = 1\n");
  auto observer = greetAndWait(*s, "Observer\n", "# an observer joined.\n");
  ASSERT_TRUE(player && observer);

  // The spawn line names only the players, the observer left out.
  EXPECT_EQ(player->readLines(7), Lines(mapLinesThen({"1 50 5000", "#1 X 1 Y 1", "1 2 1 10"})));
  EXPECT_EQ(observer->readLines(5), Lines(mapLinesThen({"[(2,1)]"})));

  ASSERT_TRUE(player->send("1 Pick 1\n"));
  EXPECT_EQ(player->readLines(2), Lines({{"#1 X 1 Y 1 P 1", ""}}));
  ASSERT_TRUE(player->send("2 Move E\n"));
  EXPECT_EQ(player->readLines(2), Lines({{"#1 E", ""}}));
  ASSERT_TRUE(player->send("1 Drop 1\n"));
  auto last = player->readAll(5s);
  EXPECT_EQ(last, std::optional<std::string>("Robot 1 died.\n*** Reason: Game over\n"
                                             "*** Score : 10\n*** Money : 4996\n"));
  EXPECT_TRUE(observer->peerClosed(5s));

  EXPECT_EQ(s->process->waitExit(5s), std::optional<int>(0));
  EXPECT_EQ(s->process->stdoutText(),
            "# ready for game (2 players)\n"
            "# a player joined. uid = 1\n"
            "# an observer joined.\n"
            "4 3\n....\n....\n....\n"
            "[(2,1)]\n"
            "[(1,1,Pick [1])]\n"
            "[(1,[Spawned (1,1),Picked 1])]\n"
            "[(1,2,Move E)]\n"
            "[(1,[Moved E])]\n"
            "[(1,1,Drop [1])]\n"
            "[(1,[Delivered 1,Died \"Game over\" 10 4996])]\n");
  EXPECT_EQ(s->process->stderrText(), "");
}

// A player whose connection was reset before the game began dies while it
// is admitted; the others are admitted as usual and still see it.
TEST(OneGameE2E, PlayerThatCannotBeAdmittedDiesAndIsStillListed) {
  auto s = startServer({"-o", "3"}, "ready for game");
  ASSERT_TRUE(s);
  auto gone = greetAndWait(*s, "Player\n", "# a player joined. uid = 1\n");
  ASSERT_TRUE(gone);
  // Closing with a zero linger time resets the connection.
  linger reset{1, 0};
  ASSERT_EQ(::setsockopt(gone->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  gone.reset();
  auto observer = greetAndWait(*s, "Observer\n", "# an observer joined.\n");
  auto player = greetAndWait(*s, "StartAt 3 2\n", "# a player joined. uid = 3\n");
  ASSERT_TRUE(observer && player);

  EXPECT_EQ(player->readLines(7), Lines(mapLinesThen({"3 50 5000", "#1 X 1 Y 1 #3 X 3 Y 2", ""})));
  ASSERT_TRUE(observer->readLines(7));
  ASSERT_TRUE(player->send("1 Move N\n"));
  EXPECT_EQ(observer->readLines(2),
            Lines({{"[(3,1,Move N)]",
                    "[(1,[Spawned (1,1),Died \"<connection was closed>\" 0 5000]),"
                    "(3,[Spawned (3,2),Moved N])]"}}));
}

// A game for no participant plays one turn without anybody and ends.
TEST(OneGameE2E, NoParticipantsPlaysOneEmptyTurn) {
  struct Case {
    std::vector<std::string> args;
    std::string stdoutText;
  };
  const Case cases[] = {
      {{"-o", "0"}, "# ready for game (0 players)\n4 3\n....\n....\n....\n[(2,1)]\n[]\n[]\n"},
      {{"-o", "-3"}, "# ready for game (-3 players)\n4 3\n....\n....\n....\n[(2,1)]\n[]\n[]\n"},
      {{"-o", "0", "-q"}, "# ready for game (0 players)\n"},
      {{"-o", "0", "-v"},
       "# ready for game (0 players)\n4 3\n....\n....\n....\n[(2,1)]\n[]\n[((1,1),1)]\n[]\n[]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    auto s = startServer(c.args, "");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->process->waitExit(5s), std::optional<int>(0));
    EXPECT_EQ(s->process->stdoutText(), c.stdoutText);
  }
}

}  // namespace
}  // namespace servertest
