// Clients that leave, reset or send garbage at every step of the protocol,
// against the real server: it must neither crash nor hang, and the
// well-behaved clients beside them must keep being served.
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/text_stream.h"
#include "tests/server/client_support.h"

// Defined only when a sanitizer's runtime is linked in; the tests are built
// with the server's flags, so this tells whether the server is sanitized.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace servertest {
namespace {

using Lines = std::optional<std::vector<std::string>>;

// The lines a player reads up to and including its first package line: the
// map text, its identifier line and the spawn line.
constexpr int kWelcomeAndPackageLines = 7;

enum class Ending {
  Close,  // close the socket
  Reset,  // close with a zero linger time: the server sees a reset
  Stay,   // keep the socket open until the server closes it
};

// One misbehaving client: connect, send `greeting`, read `linesToRead`
// lines, send `reply`, then end as `ending` says. With Stay the server must
// close the connection after sending nothing (`said` empty) or after text
// that contains `said`.
struct Misbehaviour {
  std::string name;
  std::string greeting;
  int linesToRead = 0;
  std::string reply;
  Ending ending = Ending::Close;
  std::string said;
};

void resetOnClose(const TcpClient& c) {
  linger reset{1, 0};
  ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// True when the report line has an entry for the player `uid`.
bool listsPlayer(const std::string& report, const std::string& uid) {
  const std::string mark = "#" + uid;
  for (std::size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at + 1)) {
    const bool wordStart = at == 0 || report[at - 1] == ' ';
    const std::size_t end = at + mark.size();
    if (wordStart && (end == report.size() || report[end] == ' ')) return true;
  }
  return false;
}

// Plays `m` against the server on `port`; empty when all went as expected,
// otherwise what went wrong.
std::string misbehave(int port, const Misbehaviour& m) {
  auto c = TcpClient::connect(port, 2s);
  if (!c) return "no connection";
  // A send may fail once the server has given up on the line: that is the
  // point of some cases, so only the server's answer is checked.
  if (!m.greeting.empty()) c->send(m.greeting, 2s);
  for (int i = 0; i < m.linesToRead; ++i) {
    if (!c->readLine(3s)) return "line " + std::to_string(i + 1) + " did not come";
  }
  if (!m.reply.empty()) c->send(m.reply, 2s);
  switch (m.ending) {
    case Ending::Close:
      return {};
    case Ending::Reset:
      resetOnClose(*c);
      return {};
    case Ending::Stay:
      break;
  }
  if (!c->peerClosed(3s)) return "the server kept the connection open";
  const std::string& rest = c->rest();
  if (m.said.empty() ? !rest.empty() : rest.find(m.said) == std::string::npos) {
    return "the server sent \"" + rest.substr(0, 200) + "\"";
  }
  return {};
}

// A player of uid 1 that answers every package line at once, on its own
// thread, until stopped or until something goes wrong. After `others` is
// set it also watches for a report line that lists it alone: every other
// player has then left the game.
class WellBehavedPlayer {
 public:
  explicit WellBehavedPlayer(TcpClient client) : client_(std::move(client)) {
    thread_ = std::thread([this] { run(); });
  }
  ~WellBehavedPlayer() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  void othersDone() { othersDone_ = true; }
  // True once a report after othersDone() listed the player alone, within `timeout`.
  bool waitAlone(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!alone_ && !failed_ && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return alone_;
  }

  // Valid after stop().
  const std::string& failure() const { return failure_; }
  int turns() const { return turns_; }

 private:
  void run() {
    auto deadline = Clock::now() + 20s;
    auto welcome = client_.readLines(kWelcomeAndPackageLines - 1, 3s);
    if (!welcome || (*welcome)[4] != "1 50 5000") return fail("no welcome");
    if (!client_.readLine(3s)) return fail("no first package line");
    while (!stop_) {
      if (Clock::now() > deadline) return fail("still running at the deadline");
      // Up and down, so the robot keeps moving on the plain board.
      if (!client_.send(turns_ % 2 == 0 ? "1 Move N\n" : "1 Move S\n", 2s)) return fail("send");
      auto lines = client_.readLines(2, 3s);
      if (!lines) return fail("turn " + std::to_string(turns_) + " did not come: " + client_.rest());
      const std::string& report = (*lines)[0];
      if (report.rfind("Robot 1 died.", 0) == 0) return fail("died: " + client_.rest());
      if (report.rfind("#", 0) != 0 || !listsPlayer(report, "1")) {
        return fail("bad report line: " + report);
      }
      ++turns_;
      if (othersDone_ && listsPlayer(report, "1") && report.find(" #") == std::string::npos) {
        alone_ = true;
      }
    }
  }

  void fail(std::string why) {
    failure_ = std::move(why);
    failed_ = true;
  }

  TcpClient client_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> othersDone_{false};
  std::atomic<bool> alone_{false};
  std::atomic<bool> failed_{false};
  std::string failure_;
  int turns_ = 0;
};

// Runs every misbehaving client at once in a continuous game beside one
// well-behaved player; afterwards the player must have outlived them all and
// a newcomer must still be admitted and play.
void runBesideWellBehavedPlayer(const std::vector<Misbehaviour>& cases) {
  auto s = startServer({"-q", "-t", "200"}, "ready for a continuous game");
  ASSERT_TRUE(s);
  auto first = greet(s->port, "Player\n");
  ASSERT_TRUE(first);
  WellBehavedPlayer good(std::move(*first));

  std::vector<std::string> outcomes(cases.size());
  {
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      clients.emplace_back([&, i] { outcomes[i] = misbehave(s->port, cases[i]); });
    }
    for (auto& t : clients) t.join();
  }
  good.othersDone();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(outcomes[i], "");
  }
  EXPECT_TRUE(good.waitAlone(5s)) << "the others never left the game";

  // A newcomer after all of them is admitted and plays a turn beside the player.
  auto late = greet(s->port, "Player\n");
  ASSERT_TRUE(late);
  auto welcome = late->readLines(kWelcomeAndPackageLines, 3s);
  ASSERT_TRUE(welcome) << late->rest();
  const std::string uid = (*welcome)[4].substr(0, (*welcome)[4].find(' '));
  ASSERT_TRUE(late->send("1 Move E\n"));
  auto report = late->readLine(3s);
  ASSERT_TRUE(report);
  EXPECT_TRUE(listsPlayer(*report, "1")) << *report;
  EXPECT_TRUE(listsPlayer(*report, uid)) << *report;

  good.stop();
  EXPECT_EQ(good.failure(), "") << "after " << good.turns() << " turns";
  EXPECT_TRUE(s->process->running()) << s->process->stderrText();
  EXPECT_EQ(s->process->stderrText(), "");
}

const std::string kTimedOut = "*** Reason: Bad reply: Timed out\n";

TEST(MisbehavingE2E, ClientsLeavingAtEveryStepDoNotDisturbTheGame) {
  const int n = kWelcomeAndPackageLines;
  runBesideWellBehavedPlayer({
      {"close at once", "", 0, "", Ending::Close, ""},
      {"reset at once", "", 0, "", Ending::Reset, ""},
      {"half a greeting, close", "Pla", 0, "", Ending::Close, ""},
      {"half a greeting, reset", "Pla", 0, "", Ending::Reset, ""},
      {"greeting ended by the close", "Player", 0, "", Ending::Close, ""},
      {"greeting, close", "Player\n", 0, "", Ending::Close, ""},
      {"greeting, reset", "Player\n", 0, "", Ending::Reset, ""},
      {"square greeting, reset", "StartAt 2 2\n", 0, "", Ending::Reset, ""},
      {"observer greeting, close", "Observer\n", 0, "", Ending::Close, ""},
      {"observer greeting, reset", "Observer\n", 0, "", Ending::Reset, ""},
      {"observer mid-welcome, reset", "Observer\n", 2, "", Ending::Reset, ""},
      {"first map line, close", "Player\n", 1, "", Ending::Close, ""},
      {"first map line, reset", "Player\n", 1, "", Ending::Reset, ""},
      {"package line, close", "Player\n", n, "", Ending::Close, ""},
      {"package line, reset", "Player\n", n, "", Ending::Reset, ""},
      {"package line, silent", "Player\n", n, "", Ending::Stay, kTimedOut},
      {"half a reply, close", "Player\n", n, "1 Mo", Ending::Close, ""},
      {"half a reply, reset", "Player\n", n, "1 Mo", Ending::Reset, ""},
      {"half a reply, silent", "Player\n", n, "1 Mo", Ending::Stay, kTimedOut},
      {"reply ended by the close", "Player\n", n, "1 Move N", Ending::Close, ""},
  });
}

// Every byte value once, in order; the first line ends after the tab.
std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// Every byte value but the line feed, as one line.
std::string allBytesOneLine() {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n') s += static_cast<char>(b);
  }
  return s + "\n";
}

TEST(MisbehavingE2E, GarbageGreetingsAndRepliesEndOnlyTheirOwnConnection) {
  const int n = kWelcomeAndPackageLines;
  const std::size_t max = io::kMaxLineBytes;
  const std::string longest(max, 'x');
  const std::string badReply = "*** Reason: Bad reply: ";
  runBesideWellBehavedPlayer({
      {"greeting of all bytes", allBytes(), 0, "", Ending::Stay, ""},
      {"greeting of all bytes as one line", allBytesOneLine(), 0, "", Ending::Stay, ""},
      {"longest greeting line", longest + "\n", 0, "", Ending::Stay, ""},
      {"greeting one byte too long", longest + "x", 0, "", Ending::Stay, ""},
      {"greeting far too long", std::string(3 * max, '\xff'), 0, "", Ending::Stay, ""},
      {"garbage right behind the greeting", "Player\n" + allBytesOneLine(), n, "", Ending::Stay,
       badReply},
      {"reply of all bytes", "Player\n", n, allBytes(), Ending::Stay, badReply},
      {"reply of all bytes as one line", "Player\n", n, allBytesOneLine(), Ending::Stay, badReply},
      {"reply with a NUL in the direction", "Player\n", n, std::string("1 Move N\0\n", 10),
       Ending::Stay, badReply},
      {"longest reply line", "Player\n", n, longest + "\n", Ending::Stay, badReply + "xxxx"},
      {"reply one byte too long", "Player\n", n, longest + "x", Ending::Stay,
       badReply + "<line too long>\n"},
  });
}

// A flood of connections that uses up the server's descriptors only delays
// the clients that come after it: once the flood is gone they are served.
TEST(MisbehavingE2E, RunningOutOfDescriptorsOnlyDelaysLaterClients) {
  // A sanitizer's runtime probes memory through a pipe of its own and reports
  // false errors when the process has no descriptor to spare.
  if (&__sanitizer_print_stack_trace != nullptr) GTEST_SKIP() << "sanitized build";
  auto s = startServer({"-q"}, "ready for a continuous game");
  ASSERT_TRUE(s);
  // Far fewer descriptors than the flood needs; the connections beyond them
  // wait in the listening queue.
  rlimit few{32, 32};
  ASSERT_EQ(::prlimit(s->process->pid(), RLIMIT_NOFILE, &few, nullptr), 0);
  std::vector<TcpClient> flood;
  for (int i = 0; i < 64; ++i) {
    auto c = TcpClient::connect(s->port, 2s);
    ASSERT_TRUE(c);
    flood.push_back(std::move(*c));
  }
  // The server runs into the limit: every descriptor it may have is taken.
  ASSERT_TRUE(s->process->waitForOpenDescriptors(few.rlim_cur, 5s));
  flood.clear();

  auto player = greet(s->port, "Player\n");
  ASSERT_TRUE(player) << s->process->stderrText();
  EXPECT_EQ(player->readLines(7, 4s), Lines(mapLinesThen({"65 50 5000", "#65 X 1 Y 1", "1 2 1 10"})))
      << s->process->stderrText();
  EXPECT_TRUE(s->process->running());
  EXPECT_EQ(s->process->stderrText(), "");
}

// Observers that leave mid-game or never read do not hold up a one-game:
// the player plays it to its end and the program ends normally.
TEST(MisbehavingE2E, ObserversThatLeaveOrNeverReadDoNotHoldUpTheGame) {
  auto s = startServer({"-o", "4"}, "ready for game");
  ASSERT_TRUE(s);
  auto player = greetAndWait(*s, "Player\n", "# a player joined. uid = 1\n");
  auto leaving = greetAndWait(*s, "Observer\n", "# an observer joined.\n");
  auto resetting = greet(s->port, "Observer\n");
  auto deaf = greet(s->port, "Observer\n");
  ASSERT_TRUE(player && leaving && resetting && deaf);
  int small = 1;
  ::setsockopt(deaf->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(s->process->waitForStdout("# a player joined. uid = 1\n# an observer joined.\n"
                                        "# an observer joined.\n# an observer joined.\n",
                                        5s))
      << s->process->stdoutText();

  EXPECT_EQ(player->readLines(7), Lines(mapLinesThen({"1 50 5000", "#1 X 1 Y 1", "1 2 1 10"})));
  ASSERT_TRUE(leaving->readLine());
  leaving.reset();  // mid-welcome, with the rest unread
  ASSERT_TRUE(resetting->readLines(5));

  ASSERT_TRUE(player->send("1 Pick 1\n"));
  EXPECT_EQ(player->readLines(2), Lines({{"#1 X 1 Y 1 P 1", ""}}));
  // Mid-game, after the first turn's lines.
  ASSERT_TRUE(resetting->readLines(2));
  resetOnClose(*resetting);
  resetting.reset();

  ASSERT_TRUE(player->send("2 Move E\n"));
  EXPECT_EQ(player->readLines(2), Lines({{"#1 E", ""}}));
  ASSERT_TRUE(player->send("1 Drop 1\n"));
  EXPECT_EQ(player->readAll(5s),
            std::optional<std::string>("Robot 1 died.\n*** Reason: Game over\n"
                                       "*** Score : 10\n*** Money : 4996\n"));
  EXPECT_TRUE(deaf->peerClosed(5s));
  EXPECT_EQ(s->process->waitExit(5s), std::optional<int>(0));
  EXPECT_NE(s->process->stdoutText().find("[(1,[Delivered 1,Died \"Game over\" 10 4996])]\n"),
            std::string::npos)
      << s->process->stdoutText();
  EXPECT_EQ(s->process->stderrText(), "");
}

}  // namespace
}  // namespace servertest
