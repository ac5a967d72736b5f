// Start-up of the real binary: the usage text, invalid and unreadable input
// files, refused settings, and command lines that get as far as a game.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/options.h"
#include "tests/server/client_support.h"
#include "tests/server/process_support.h"

namespace servertest {
namespace {

using Args = std::vector<std::string>;

// A 3 by 3 board with a wall in the middle, and one package on it.
constexpr std::string_view kMap = "...\n.#.\n...\n";
constexpr std::string_view kPacks = "[((1,1),[Mk {uid = 1, dest = (3,3), weight = 10}])]";

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

class StartupTest : public ::testing::Test {
 protected:
  // Runs the server in the temporary directory until it ends.
  Outcome run(const Args& args) {
    ServerProcess server(args, dir_.path());
    Outcome o;
    o.status = server.waitExit(10s);
    o.out = server.stdoutText();
    o.err = server.stderrText();
    return o;
  }

  // The files, written into the temporary directory, followed by `more`.
  Args withFiles(std::string_view map, std::string_view packs, const Args& more = {}) {
    Args args = {"-m", dir_.writeFile("t.map", map), "-k", dir_.writeFile("t.packs", packs)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::string missing(std::string_view name) { return dir_.file(name); }

  TempDir dir_;
};

const std::string kUsage = server::usageText() + "\n";

TEST_F(StartupTest, UsageTextOnEveryCommandLineError) {
  // Files that do not exist show that neither is opened before the usage
  // text is given.
  const std::vector<Args> cases = {
      {},
      {"-m", "none.map"},
      {"-k", "none.packs"},
      {"-m", "none.map", "-k", "none.packs", "-x"},
      {"-m", "none.map", "-k", "none.packs", "--ini=(2,3)"},
      {"-m", "none.map", "-k", "none.packs", "-p"},
      {"-m", "none.map", "-k", "none.packs", "--verbose=1"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, kUsage);
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(StartupTest, InvalidMapFileIsReportedBeforeThePackagesFileIsOpened) {
  const std::vector<std::string_view> maps = {"...\r\n...\r\n", "", "...\n..\n", "..x\n"};
  for (std::string_view map : maps) {
    SCOPED_TRACE(::testing::PrintToString(std::string(map)));
    Outcome o = run({"-m", dir_.writeFile("bad.map", map), "-k", missing("none.packs")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Invalid map file\n");
    EXPECT_EQ(o.err, "");
  }
  Outcome both = run(withFiles("", "x"));
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "Invalid map file\n");
}

TEST_F(StartupTest, InvalidPackagesFile) {
  const std::vector<std::string_view> packs = {
      "", "x", "[((1,1),[])", "(1,1)",
      "[((4,1),[Mk {uid = 1, dest = (1,1), weight = 1}])]",  // off the 3x3 board
      "[((1,1),[]),((1,0),[])]",
  };
  for (std::string_view p : packs) {
    SCOPED_TRACE(::testing::PrintToString(std::string(p)));
    Outcome o = run(withFiles(kMap, p));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Invalid pack file\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(StartupTest, UnreadableFileIsOneLineNamingIt) {
  struct Case {
    Args args;
    std::string file;
  };
  std::string packs = dir_.writeFile("ok.packs", kPacks);
  std::string map = dir_.writeFile("ok.map", kMap);
  const std::vector<Case> cases = {
      {{"-m", missing("none.map"), "-k", packs}, missing("none.map")},
      {{"-m", missing("none.map"), "-k", missing("none.packs")}, missing("none.map")},
      {{"-m", map, "-k", missing("none.packs")}, missing("none.packs")},
      {{"-m", dir_.path(), "-k", packs}, dir_.path()},  // a directory reads as no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.file), std::string::npos) << o.err;
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

TEST_F(StartupTest, SettingsTheServerCannotRunWithAreRefused) {
  struct Case {
    Args more;
    std::string named;  // what the message must name
  };
  const std::vector<Case> cases = {
      {{"-t", "-5"}, "-t"},
      {{"--timeout=-1", "-o", "1"}, "-t"},
      {{"-n", "0"}, "-n"},
      {{"--new", "-3"}, "-n"},
      {{"-i", "(4,1)"}, "(4,1)"},
      {{"-i", "(0,0)"}, "(0,0)"},
      {{"-j", "[(1,1),(3,4)]"}, "(3,4)"},
      {{"-r", "1:(1,1):true", "-r", "2:(1,9):true"}, "(1,9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.more));
    Outcome o = run(withFiles(kMap, kPacks, c.more));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

TEST_F(StartupTest, ValidCommandLinesReachTheGame) {
  // A one-game server of no players plays one empty turn and ends with 0.
  struct Case {
    std::string_view packs;
    Args more;
  };
  const std::vector<Case> cases = {
      {kPacks, {"--init=(2,3)"}},
      {"[] anything", {}},
      {"  (( [((3,3),[])] ))[((9,9),[])]", {}},  // only the first list counts
      {kPacks, {"-i", "(3,3)", "-j", "[(1,1),(3,1)]", "-t", "0", "x", "-q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.more));
    Args args = withFiles(kMap, c.packs, c.more);
    args.insert(args.end(), {"-o", "0", "-p", std::to_string(freePort())});
    Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("# ready for game (0 players)\n", 0), 0u) << o.out;
    EXPECT_EQ(o.err, "");
  }
}

// Writes `text` into the named pipe at `path` on a thread of its own for at
// most 10 s, whether or not anyone reads it.
std::thread feedPipe(std::string path, std::string text) {
  return std::thread([path = std::move(path), text = std::move(text)] {
    // Open for reading too, so that the open does not wait for the reader.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const auto deadline = Clock::now() + 10s;
    std::string_view left = text;
    while (!left.empty() && Clock::now() < deadline) {
      ssize_t n = ::write(fd, left.data(), left.size());
      if (n > 0) {
        left.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    // Our own reading end holds back the end of input until the reader
    // has taken everything.
    while (Clock::now() < deadline) {
      int queued = 0;
      if (::ioctl(fd, FIONREAD, &queued) != 0 || queued == 0) break;
      std::this_thread::sleep_for(5ms);
    }
    ::close(fd);
  });
}

// A packages file of many megabytes, as a regular file (read in place, its
// memory given back as the reader goes) or through a pipe, is read to its
// end: the packages of its first and its last entry lie on the board.
TEST(StartupFiles, LongPackagesFilesAreReadToTheirEnd) {
  std::string packs = "[((1,1),[Mk {uid = 1, dest = (3,1), weight = 10}])";
  for (int i = 0; i < 300000; ++i) packs += ",((2,2),[])";
  packs += ",((3,1),[Mk {uid = 2, dest = (1,1), weight = 5}])]";
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "regular file");
    TempDir dir;
    std::thread feeder;
    std::string path = dir.file("a.packs");
    if (pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      feeder = feedPipe(path, packs);
    } else {
      dir.writeFile("a.packs", packs);
    }
    const int port = freePort();
    ServerProcess server({"-m", dir.writeFile("a.map", kPlainMap), "-k", path, "-p",
                          std::to_string(port), "-o", "2"},
                         dir.path());
    const bool ready = server.waitForStdout("ready for game", 10s);
    if (feeder.joinable()) feeder.join();
    ASSERT_TRUE(ready) << server.stderrText();
    auto first = greet(port, "Player\n");
    auto last = greet(port, "StartAt 3 1\n");
    ASSERT_TRUE(first && last);
    auto firstLines = first->readLines(7);
    auto lastLines = last->readLines(7);
    ASSERT_TRUE(firstLines && lastLines) << server.stderrText();
    EXPECT_EQ(firstLines->back(), "1 3 1 10");
    EXPECT_EQ(lastLines->back(), "2 1 1 5");
  }
}

}  // namespace
}  // namespace servertest
