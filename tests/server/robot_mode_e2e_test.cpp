// The robot mode against the real server: the server starts its robots'
// clients through the shell, hands them their identifiers and start
// squares, plays the game and ends.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

namespace servertest {
namespace {

// A scripted client: "player" greets and answers "1 Move N" to every line
// until the server closes the connection; "garbage" sends a line that is no
// greeting and leaves. Bounded by its own time-out should the server hang.
constexpr std::string_view kBot = R"(import socket, sys
port, mode = int(sys.argv[1]), sys.argv[2]
s = socket.create_connection(("127.0.0.1", port), timeout=20)
try:
    if mode == "garbage":
        s.sendall(b"garbage\n")
    else:
        s.sendall(b"Player\n")
        for line in s.makefile("rb"):
            s.sendall(b"1 Move N\n")
except OSError:
    pass
)";

// "-r uid:(x,y):python3 <bot> <port> <mode>" for a server on `port`.
std::string robotSpec(const TempDir& dir, int port, int uid, const std::string& start,
                      const std::string& mode) {
  return std::to_string(uid) + ":" + start + ":python3 " + dir.file("bot.py") + " " +
         std::to_string(port) + " " + mode;
}

struct RobotServer {
  TempDir dir;
  int port = freePort();
  std::unique_ptr<ServerProcess> process;
  void start(std::vector<std::string> args) {
    dir.writeFile("bot.py", kBot);
    std::vector<std::string> all = {"-m", dir.writeFile("a.map", "....\n....\n....\n....\n"), "-k",
                                    dir.writeFile("a.packs", kOnePackage), "-p",
                                    std::to_string(port)};
    all.insert(all.end(), args.begin(), args.end());
    process = std::make_unique<ServerProcess>(all, dir.path());
  }
};

TEST(RobotModeE2E, ScriptedRobotsGetTheirIdentifiersAndStartSquares) {
  RobotServer s;
  // Start squares given with -j do not count in this mode; with 2 money
  // each robot pays two bids and dies on its third.
  s.start({"-f", "2", "-j", "[(4,4)]", "-r", robotSpec(s.dir, s.port, 7, "(1,1)", "player"), "-r",
           robotSpec(s.dir, s.port, 9, "(3,3)", "player")});
  EXPECT_EQ(s.process->waitExit(15s), std::optional<int>(0)) << s.process->stderrText();
  const std::string& out = s.process->stdoutText();
  EXPECT_EQ(out.find("# ready for game (2 players)\n"
                     "# a player joined. uid = 7\n"
                     "# a player joined. uid = 9\n"
                     "4 4\n....\n....\n....\n....\n[(2,1)]\n"
                     "[(7,1,Move N),(9,1,Move N)]\n"),
            0u)
      << out;
  EXPECT_NE(out.find("[(7,[Spawned (1,1),Moved N]),(9,[Spawned (3,3),Moved N])]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Died \"Bid too much\" 0 0"), std::string::npos) << out;
}

// A participant is forwarded for a command whoever it is: an observer that
// comes first takes the first identifier, and the robot client after it the
// second identifier with the first start square.
TEST(RobotModeE2E, ObserverBeforeTheRobotsTakesTheFirstIdentifierOnly) {
  RobotServer s;
  // The first command starts no client, so the observer is the first to come.
  s.start({"-f", "2", "-r", "7:(1,1):true", "-r", robotSpec(s.dir, s.port, 9, "(3,3)", "player")});
  ASSERT_TRUE(s.process->waitForStdout("# ready for game (2 players)\n", 5s));
  auto observer = greet(s.port, "Observer\n");
  ASSERT_TRUE(observer);
  EXPECT_EQ(s.process->waitExit(15s), std::optional<int>(0)) << s.process->stderrText();
  const std::string& out = s.process->stdoutText();
  EXPECT_EQ(out.find("# ready for game (2 players)\n"
                     "# an observer joined.\n"
                     "# a player joined. uid = 9\n"
                     "4 4\n....\n....\n....\n....\n[(2,1)]\n"
                     "[(9,1,Move N)]\n"
                     "[(9,[Spawned (1,1),Moved N])]\n"),
            0u)
      << out;
}

// The only identifier goes to a client whose greeting fails: no participant
// can come any more, so the program ends instead of waiting for ever.
TEST(RobotModeE2E, IdentifiersUsedUpByFailedGreetingsEndTheProgram) {
  RobotServer s;
  s.start({"-r", robotSpec(s.dir, s.port, 1, "(1,1)", "garbage")});
  EXPECT_EQ(s.process->waitExit(10s), std::optional<int>(1));
  EXPECT_NE(s.process->stderrText().find("used up"), std::string::npos)
      << s.process->stderrText();
  EXPECT_EQ(s.process->stdoutText(), "# ready for game (1 players)\n");
}

// An empty command starts nothing and is reported; the game still waits for
// its participant, whoever brings it.
TEST(RobotModeE2E, EmptyCommandIsReportedAndTheGameStillWaits) {
  RobotServer s;
  s.start({"-r", "4:(2,3)::"});
  ASSERT_TRUE(s.process->waitForStderr("\n", 5s));
  ASSERT_TRUE(s.process->waitForStdout("# ready for game (1 players)\n", 5s));
  auto p = greet(s.port, "Player\n");
  ASSERT_TRUE(p);
  p->shutdownWrite();
  EXPECT_EQ(p->readLines(7), std::optional<std::vector<std::string>>(
                                 {{"4 4", "....", "....", "....", "....", "4 50 5000",
                                   "#4 X 2 Y 3"}}));
  EXPECT_EQ(s.process->waitExit(5s), std::optional<int>(0));
  EXPECT_NE(s.process->stderrText().find("empty"), std::string::npos) << s.process->stderrText();
}

}  // namespace
}  // namespace servertest
