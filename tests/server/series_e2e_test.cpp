// The series mode against the real server: ready lines, one log file per
// game in the working directory, overlapping games.
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

// Defined only when a sanitizer's runtime is linked in; the tests are built
// with the server's flags, so this tells whether the server is sanitized.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

const std::vector<std::string> kUtc = {"TZ=UTC"};

// The one log file of game k, checked against the name's pattern, once it
// exists within `timeout`: the server creates it right after it has written
// the game's ready line.
std::optional<std::string> logOfGame(const ServerUnderTest& s, int k,
                                     std::chrono::milliseconds timeout = 5s) {
  std::string tail = "_";  // appended: GCC 12 -O3 gives a false -Wrestrict for "_" + ...
  tail += std::to_string(s.port);
  tail += '_';
  tail += std::to_string(k);
  tail += ".log";
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> names;
  while ((names = filesEndingWith(s.dir.path(), tail)).empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (names.size() != 1) return std::nullopt;
  static const std::regex pattern(
      "game_(Mon|Tue|Wed|Thu|Fri|Sat|Sun)_(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)_"
      "(_[1-9]|[1-3][0-9])_[0-2][0-9]:[0-5][0-9]:[0-6][0-9]_UTC_[0-9]{4,}_[0-9]+_[0-9]+\\.log");
  if (!std::regex_match(names[0], pattern)) return std::nullopt;
  return s.dir.file(names[0]);
}

TEST(SeriesE2E, EachGameLogsToItsOwnFileAndTheNextGameGathersAtOnce) {
  auto s = startServer({"-n", "2"}, "# ready for game 1 (2 players)\n", kPlainMap, kOnePackage, kUtc);
  ASSERT_TRUE(s) << "the first ready line must leave the pipe at once";
  // The file exists, empty, while its participants are awaited.
  auto log1 = logOfGame(*s, 1);
  ASSERT_TRUE(log1);
  EXPECT_EQ(waitForFile(*log1, "", 0ms), std::optional<std::string>(""));

  auto player = greet(s->port, "Player\n");
  ASSERT_TRUE(player);
  ASSERT_TRUE(waitForFile(*log1, "# a player joined. uid = 1\n", 5s));
  auto observer = greet(s->port, "Observer\n");
  ASSERT_TRUE(observer);

  // Game 1 is still waiting for its player's reply.
  ASSERT_TRUE(s->process->waitForStdout("# ready for game 2 (2 players)\n", 5s));
  EXPECT_EQ(s->process->stdoutText(),
            "# ready for game 1 (2 players)\n# ready for game 2 (2 players)\n");
  EXPECT_TRUE(logOfGame(*s, 2));
  EXPECT_EQ(player->readLines(7), Lines(mapLinesThen({"1 50 5000", "#1 X 1 Y 1", "1 2 1 10"})));
  EXPECT_EQ(observer->readLines(5), Lines(mapLinesThen({"[(2,1)]"})));

  // The player leaves; game 1 ends and its file holds the whole game.
  player->shutdownWrite();
  EXPECT_TRUE(player->peerClosed(5s));
  const std::string end = "[(1,[Spawned (1,1),Died \"Bad reply: <connection broke?>\" 0 5000])]\n";
  EXPECT_EQ(waitForFile(*log1, end, 5s, true),
            std::optional<std::string>("# a player joined. uid = 1\n"
                                       "# an observer joined.\n"
                                       "4 3\n....\n....\n....\n"
                                       "[(2,1)]\n"
                                       "[]\n" +
                                       end));
  EXPECT_EQ(s->process->stdoutText(),
            "# ready for game 1 (2 players)\n# ready for game 2 (2 players)\n");
}

TEST(SeriesE2E, QuietLogHoldsOnlyTheJoinLines) {
  auto s = startServer({"-n", "1", "-q"}, "# ready for game 1 (1 players)\n", kPlainMap,
                       kOnePackage, kUtc);
  ASSERT_TRUE(s);
  auto player = greet(s->port, "Player\n");
  ASSERT_TRUE(player);
  ASSERT_TRUE(s->process->waitForStdout("# ready for game 2 (1 players)\n", 5s));
  player->shutdownWrite();
  EXPECT_TRUE(player->peerClosed(5s));
  auto log1 = logOfGame(*s, 1);
  ASSERT_TRUE(log1);
  EXPECT_EQ(waitForFile(*log1, "", 0ms), std::optional<std::string>("# a player joined. uid = 1\n"));
}

// How many descriptors the process `pid` has open.
std::size_t openDescriptors(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

// Stalled greetings that hold every descriptor when the next game's log file
// is due only delay that game: the series waits until they are closed and
// goes on, instead of ending.
TEST(SeriesE2E, AShortageOfDescriptorsOnlyDelaysTheNextGame) {
  // A sanitizer's runtime needs descriptors of its own to report anything.
  if (&__sanitizer_print_stack_trace != nullptr) GTEST_SKIP() << "sanitized build";
  auto s = startServer({"-n", "1", "-q"}, "# ready for game 1 (1 players)\n", kPlainMap,
                       kOnePackage, kUtc);
  ASSERT_TRUE(s);
  // Soft and hard: the server cannot raise it again.
  constexpr rlim_t kLimit = 32;
  rlimit few{kLimit, kLimit};
  ASSERT_EQ(::prlimit(s->process->pid(), RLIMIT_NOFILE, &few, nullptr), 0);

  // Greetings that stall after one byte take all descriptors but one; the
  // first player takes that one.
  const std::size_t before = openDescriptors(s->process->pid());
  ASSERT_LT(before + 2, kLimit);
  std::vector<TcpClient> stalled;
  while (stalled.size() + before + 1 < kLimit) {
    auto c = greet(s->port, "P");
    ASSERT_TRUE(c);
    stalled.push_back(std::move(*c));
  }
  const auto stalledSince = Clock::now();
  const auto allTaken = Clock::now() + 5s;
  while (openDescriptors(s->process->pid()) + 1 < kLimit && Clock::now() < allTaken) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(openDescriptors(s->process->pid()) + 1, std::size_t(kLimit));
  auto first = greet(s->port, "Player\n");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->readLines(7, 5s));
  ASSERT_TRUE(s->process->waitForStdout("# ready for game 2 (1 players)\n", 5s));

  // No descriptor for game 2's log file yet: the program must not end.
  EXPECT_EQ(s->process->waitExit(1s), std::nullopt) << s->process->stderrText();
  EXPECT_FALSE(logOfGame(*s, 2, 0ms));

  // The stalled greetings are closed about 10 s after they began; then game
  // 2 gets its log file and its player.
  for (auto& c : stalled) {
    EXPECT_TRUE(c.peerClosed(std::chrono::ceil<std::chrono::milliseconds>(stalledSince + 13s -
                                                                         Clock::now())));
  }
  std::optional<std::string> log2 = logOfGame(*s, 2, 3s);
  ASSERT_TRUE(log2) << s->process->stderrText();
  auto second = greet(s->port, "Player\n");
  ASSERT_TRUE(second);
  const std::string uid = std::to_string(stalled.size() + 2);
  EXPECT_TRUE(waitForFile(*log2, "# a player joined. uid = " + uid + "\n", 5s));
  EXPECT_TRUE(s->process->waitForStdout("# ready for game 3 (1 players)\n", 5s));
  EXPECT_TRUE(s->process->running());
  EXPECT_EQ(s->process->stderrText(), "");
}

// A log file that cannot be created ends the program.
TEST(SeriesE2E, LogFileThatCannotBeCreatedEndsTheProgram) {
  TempDir dir;
  ServerProcess s({"-m", dir.writeFile("a.map", kPlainMap), "-k",
                   dir.writeFile("a.packs", kOnePackage), "-p", std::to_string(freePort()), "-n",
                   "1"},
                  "/proc");
  EXPECT_EQ(s.waitExit(5s), std::optional<int>(1));
  EXPECT_NE(s.stderrText().find("game_"), std::string::npos) << s.stderrText();
}

}  // namespace
}  // namespace servertest
