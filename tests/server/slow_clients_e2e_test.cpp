// Clients that read slowly or not at all, against the real server: they
// never hold the game for the others, a slow reader still gets its last
// lines, and a reader that stopped is let go.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/fd.h"
#include "tests/io/test_support.h"
#include "tests/server/client_support.h"

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

// A plain board whose map text (about 1 MB) is far more than a socket takes
// at once, so a client that does not read leaves most of it kept.
constexpr int kWide = 1000;
constexpr int kHigh = 1000;

std::string wideMapFile() {
  std::string row(kWide, '.');
  std::string map;
  for (int y = 0; y < kHigh; ++y) map += row + "\n";
  return map;
}

// The map text as a client receives it, with its line feed.
std::string wideMapText() {
  return std::to_string(kWide) + " " + std::to_string(kHigh) + "\n" + wideMapFile();
}

// A client that greets as an observer and never reads, with the smallest
// receive buffer from the start, so that the server's output to it stops at
// once; none when it cannot connect.
std::optional<io::Fd> deafObserver(int port) {
  io::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int small = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  if (!iotest::writeAll(fd.get(), "Observer\n")) return std::nullopt;
  return fd;
}

std::size_t openDescriptors(pid_t pid) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// The game ends while its only player has read nothing: the program waits
// until the player has taken every line, the death lines last, then ends.
TEST(SlowClientsE2E, SlowReaderStillGetsItsLastLinesAfterTheOneGameEnds) {
  auto s = startServer({"-o", "1"}, "ready for game", wideMapFile(), "[]");
  ASSERT_TRUE(s);
  // The player answers its first package line blindly, without reading.
  auto player = greet(s->port, "Player\n1 Move E\n");
  ASSERT_TRUE(player);
  // Nothing on the ground: the first turn ends the game, with the player's
  // admission lines still mostly unsent.
  ASSERT_TRUE(s->process->waitForStdout("Died \"Game over\"", 5s)) << s->process->stdoutText();
  EXPECT_TRUE(s->process->running());

  EXPECT_EQ(player->readAll(10s),
            std::optional<std::string>(wideMapText() + "1 50 5000\n#1 X 1 Y 1\n\n" +
                                       "Robot 1 died.\n*** Reason: Game over\n"
                                       "*** Score : 0\n*** Money : 4999\n"));
  EXPECT_EQ(s->process->waitExit(5s), std::optional<int>(0));
  EXPECT_EQ(s->process->stderrText(), "");
}

// Observers that never read join a continuous game: the player's turns go
// on at its own pace, and each observer's connection is released once its
// output has not moved for the stall limit.
TEST(SlowClientsE2E, ObserversThatNeverReadDoNotHoldAFastPlayer) {
  auto s = startServer({"-q", "-f", "100000000"}, "ready for a continuous game", wideMapFile(),
                       "[((1,1),[Mk {uid = 1, dest = (3,1), weight = 1}])]");
  ASSERT_TRUE(s);
  auto player = greet(s->port, "Player\n");
  ASSERT_TRUE(player);
  const std::size_t admission = 1 + kHigh + 3;
  ASSERT_TRUE(player->readLines(admission, 10s));

  auto turn = [&](const char* reply) {
    return player->send(reply) && player->readLines(2, 2s).has_value();
  };
  ASSERT_TRUE(turn("1 Move E\n"));
  const std::size_t before = openDescriptors(s->process->pid());

  std::vector<io::Fd> deaf;
  for (int i = 0; i < 3; ++i) {
    auto o = deafObserver(s->port);
    ASSERT_TRUE(o);
    deaf.push_back(std::move(*o));
  }
  // Every turn comes within its bound while the observers' output is kept,
  // so none of them is waited for: first until all three are in the game,
  // then until their sockets are released.
  int turns = 0;
  auto playUntil = [&](auto done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (!turn(turns++ % 2 == 0 ? "1 Move W\n" : "1 Move E\n")) return false;
      if (done(openDescriptors(s->process->pid()))) return true;
    }
    return false;
  };
  ASSERT_TRUE(playUntil([&](std::size_t n) { return n >= before + 3; }, 5s))
      << "turn " << turns << ": the observers did not join, or a turn was held";
  // The stall limit is 10 s; the bound leaves room for slow builds.
  ASSERT_TRUE(playUntil([&](std::size_t n) { return n <= before; }, 25s))
      << "turn " << turns << ": the stalled observers' sockets were not released, or a turn was held";
  EXPECT_TRUE(s->process->running());
  EXPECT_EQ(s->process->stderrText(), "");
}

}  // namespace
}  // namespace servertest
