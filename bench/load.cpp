// bench-load: the load generator. N bot players in one process and one epoll
// loop, connected to a game server on 127.0.0.1. Each greets `Player` (or
// `StartAt X Y`, spread over a W x H board), reads its admission, and answers
// every package line at once with bid 1 and a command. Bot 1 measures the
// turns per second and the time between two of its package lines (one turn
// as a bot sees it). With --pid it also samples that process's CPU time over
// the measured window and its peak resident set. Its own CPU use over the
// window shows when the generator itself is the limit (near 100 %).
//
//   bench-load -p PORT -n N [-P move|pick-drop|idle] [--spread WxH]
//              [-t SECONDS] [-w TURNS] [-S SECONDS] [--pid PID]
//
// Prints one line "RESULT key=value ..." on standard output; exits 1 when the
// window could not be measured (setup failed, bot 1 stalled or was closed).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Policy { Move, PickDrop, Idle };

struct Options {
  int port = 0;
  int bots = 1;
  Policy policy = Policy::Move;
  int spreadW = 0;
  int spreadH = 0;
  double seconds = 5;
  long warmup = 20;
  double setupSeconds = 120;
  long pid = 0;
};

// How long bot 1 may wait for its next package line before the run counts as
// stalled.
constexpr double kStallSeconds = 30;

struct Bot {
  int fd = -1;
  int index = 0;
  // Admission lines still expected; -1 until the map's "W H" line arrived.
  int admissionLeft = -1;
  std::string line;
  std::size_t lineLen = 0;
  bool counting = false;  // the current line is a report line: counted, not kept
  long turns = 0;
  std::string picked;  // identifiers of the last Pick, to drop next turn
  std::string out;     // reply bytes the socket has not taken yet
  bool closed = false;
};

struct Stats {
  std::vector<Clock::time_point> turnTimes;  // bot 1's package lines
  double reportBytes = 0;
  long reportLines = 0;
  long deaths = 0;
  long earlyCloses = 0;
  long admitted = 0;
  std::string firstReason;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench-load -p PORT -n N [-P move|pick-drop|idle] [--spread WxH]\n"
               "                  [-t SECONDS] [-w TURNS] [-S SECONDS] [--pid PID]\n");
  std::exit(2);
}

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) usage();
    const char* v = argv[++i];
    if (a == "-p") o.port = std::atoi(v);
    else if (a == "-n") o.bots = std::atoi(v);
    else if (a == "-t") o.seconds = std::atof(v);
    else if (a == "-w") o.warmup = std::atol(v);
    else if (a == "-S") o.setupSeconds = std::atof(v);
    else if (a == "--pid") o.pid = std::atol(v);
    else if (a == "--spread") {
      if (std::sscanf(v, "%dx%d", &o.spreadW, &o.spreadH) != 2 || o.spreadW < 1 || o.spreadH < 1) usage();
    } else if (a == "-P") {
      std::string_view p = v;
      if (p == "move") o.policy = Policy::Move;
      else if (p == "pick-drop") o.policy = Policy::PickDrop;
      else if (p == "idle") o.policy = Policy::Idle;
      else usage();
    } else usage();
  }
  if (o.port <= 0 || o.bots < 1 || o.seconds <= 0 || o.warmup < 0) usage();
  return o;
}

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// User plus system CPU seconds of a process, from /proc; -1 when unreadable.
double processCpuSeconds(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // Fields after the command name start at the state (field 3); utime and
  // stime are fields 14 and 15.
  for (int i = 3; i < 14 && rest >> field; ++i) {
  }
  double utime = 0, stime = 0;
  if (!(rest >> utime >> stime)) return -1;
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// User plus system CPU seconds of this process.
double ownCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Peak resident set of a process in KiB (VmHWM); -1 when unreadable.
long peakRssKib(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::atol(l.c_str() + 6);
  return -1;
}

void raiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// Connects to 127.0.0.1:port, retrying while the server is not listening yet,
// until the deadline. Returns the blocking socket, or -1 with errno set.
int connectBefore(int port, Clock::time_point deadline) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(std::uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (Clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    int err = errno;
    ::close(fd);
    if (err != ECONNREFUSED && err != EINTR) {
      errno = err;
      return -1;
    }
    poll(nullptr, 0, 20);  // the server is still starting
  }
  errno = ETIMEDOUT;
  return -1;
}

bool sendAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t w = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    s.remove_prefix(std::size_t(w));
  }
  return true;
}

class Swarm {
 public:
  Swarm(const Options& o, int epfd) : opt_(o), epfd_(epfd) {}

  std::vector<Bot> bots;
  Stats stats;
  // Inside the measured window: bot 1's report lines are counted, and a
  // connection closed now counts as an early close.
  bool measuring = false;

  // Handles what arrived on one bot's socket; closes it at end of input.
  void readable(Bot& b) {
    static char buf[1 << 18];
    for (;;) {
      ssize_t r = recv(b.fd, buf, sizeof buf, 0);
      if (r > 0) {
        feed(b, buf, std::size_t(r));
        if (std::size_t(r) < sizeof buf) return;
        continue;
      }
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
      closeBot(b);
      return;
    }
  }

  void writable(Bot& b) {
    while (!b.out.empty()) {
      ssize_t w = send(b.fd, b.out.data(), b.out.size(), MSG_NOSIGNAL);
      if (w < 0 && errno == EAGAIN) return;
      if (w <= 0) {
        closeBot(b);
        return;
      }
      b.out.erase(0, std::size_t(w));
    }
    epoll_event ev{EPOLLIN, {.ptr = &b}};
    epoll_ctl(epfd_, EPOLL_CTL_MOD, b.fd, &ev);
  }

 private:
  void closeBot(Bot& b) {
    if (b.closed) return;
    b.closed = true;
    epoll_ctl(epfd_, EPOLL_CTL_DEL, b.fd, nullptr);
    ::close(b.fd);
    if (measuring) ++stats.earlyCloses;
  }

  // Splits the input into lines. Report lines (and the spawn line) can be
  // long and are not needed: they are only counted.
  void feed(Bot& b, const char* p, std::size_t n) {
    while (n > 0) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
      std::size_t take = nl ? std::size_t(nl - p) : n;
      if (b.lineLen == 0 && take > 0 && p[0] == '#' && (b.admissionLeft == 1 || b.admissionLeft == 0))
        b.counting = true;
      if (!b.counting) b.line.append(p, take);
      b.lineLen += take;
      if (!nl) return;
      onLine(b);
      b.line.clear();
      b.lineLen = 0;
      b.counting = false;
      p = nl + 1;
      n -= take + 1;
    }
  }

  void onLine(Bot& b) {
    if (b.admissionLeft < 0) {
      int w = 0, h = 0;
      if (std::sscanf(b.line.c_str(), "%d %d", &w, &h) != 2 || h < 0) h = 0;
      b.admissionLeft = h + 2;  // the rows, the "UID CAPACITY MONEY" line, the spawn line
      return;
    }
    if (b.admissionLeft > 0) {
      if (--b.admissionLeft == 0) ++stats.admitted;
      return;
    }
    if (b.counting) {
      if (b.index == 0 && measuring) {
        stats.reportBytes += double(b.lineLen);
        ++stats.reportLines;
      }
      return;
    }
    if (b.line.rfind("Robot ", 0) == 0) {
      ++stats.deaths;
      return;
    }
    if (b.line.rfind("*** Reason", 0) == 0) {
      if (stats.firstReason.empty()) stats.firstReason = b.line;
      return;
    }
    if (b.line.rfind("***", 0) == 0) return;
    packageLine(b);
  }

  void packageLine(Bot& b) {
    if (b.index == 0) stats.turnTimes.push_back(Clock::now());
    std::string reply = "1 ";
    switch (opt_.policy) {
      case Policy::Idle:
        reply += "Pick";
        break;
      case Policy::PickDrop:
        if (!b.picked.empty()) {
          reply += "Drop" + b.picked;
          b.picked.clear();
          break;
        }
        b.picked = packageIds(b.line);
        if (!b.picked.empty()) {
          reply += "Pick" + b.picked;
          break;
        }
        [[fallthrough]];
      case Policy::Move:
        reply += "Move ";
        reply += "NESW"[b.turns % 4];  // a small loop, so that robots really move
        break;
    }
    reply += '\n';
    ++b.turns;
    if (!b.out.empty()) {
      b.out += reply;
      return;
    }
    ssize_t w = send(b.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (w == ssize_t(reply.size())) return;
    if (w < 0 && errno != EAGAIN) {
      closeBot(b);
      return;
    }
    b.out = reply.substr(w < 0 ? 0 : std::size_t(w));
    epoll_event ev{EPOLLIN | EPOLLOUT, {.ptr = &b}};
    epoll_ctl(epfd_, EPOLL_CTL_MOD, b.fd, &ev);
  }

  // The identifiers of a package line (every fourth word from the first),
  // each preceded by a blank.
  static std::string packageIds(const std::string& line) {
    std::istringstream words(line);
    std::string ids, w;
    for (long i = 0; words >> w; ++i)
      if (i % 4 == 0) ids += ' ' + w;
    return ids;
  }

  const Options& opt_;
  int epfd_;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = readOptions(argc, argv);
  raiseDescriptorLimit();
  const auto setupDeadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(opt.setupSeconds));
  int epfd = epoll_create1(EPOLL_CLOEXEC);
  if (epfd < 0) {
    std::perror("epoll_create1");
    return 1;
  }
  Swarm swarm(opt, epfd);
  swarm.bots.resize(std::size_t(opt.bots));
  std::string failure;
  for (int i = 0; i < opt.bots && failure.empty(); ++i) {
    Bot& b = swarm.bots[std::size_t(i)];
    b.index = i;
    b.fd = connectBefore(opt.port, setupDeadline);
    if (b.fd < 0) {
      failure = "connect of bot " + std::to_string(i + 1) + " failed: " + std::strerror(errno);
      break;
    }
    std::string greeting = "Player\n";
    if (opt.spreadW > 0) {
      // Row by row over the board, leaving out the top right corner.
      int cells = opt.spreadW * opt.spreadH - 1;
      int c = i % std::max(cells, 1);
      greeting = "StartAt " + std::to_string(c % opt.spreadW + 1) + " " + std::to_string(c / opt.spreadW + 1) + "\n";
    }
    if (!sendAll(b.fd, greeting)) {
      failure = "greeting of bot " + std::to_string(i + 1) + " failed";
      break;
    }
    fcntl(b.fd, F_SETFL, fcntl(b.fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{EPOLLIN, {.ptr = &b}};
    epoll_ctl(epfd, EPOLL_CTL_ADD, b.fd, &ev);
  }

  std::vector<epoll_event> events(1024);
  Clock::time_point windowStart{}, lastTurn = Clock::now();
  double cpuStart = -1, cpuEnd = -1, ownStart = 0, ownEnd = 0;
  long rssKib = -1;
  long turnsAtStart = 0;
  bool done = false;
  while (failure.empty() && !done) {
    int ready = epoll_wait(epfd, events.data(), int(events.size()), 100);
    if (ready < 0 && errno != EINTR) {
      failure = std::string("epoll_wait: ") + std::strerror(errno);
      break;
    }
    const std::size_t before = swarm.stats.turnTimes.size();
    for (int k = 0; k < ready; ++k) {
      Bot& b = *static_cast<Bot*>(events[std::size_t(k)].data.ptr);
      if (!b.closed && (events[std::size_t(k)].events & EPOLLOUT)) swarm.writable(b);
      if (!b.closed && (events[std::size_t(k)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) swarm.readable(b);
    }
    const auto& times = swarm.stats.turnTimes;
    if (times.size() != before) lastTurn = Clock::now();
    if (!swarm.measuring && long(times.size()) > opt.warmup) {
      swarm.measuring = true;
      windowStart = times[std::size_t(opt.warmup)];
      turnsAtStart = opt.warmup;
      ownStart = ownCpuSeconds();
      if (opt.pid > 0) cpuStart = processCpuSeconds(opt.pid);
    }
    if (swarm.measuring && secondsSince(windowStart) >= opt.seconds) {
      ownEnd = ownCpuSeconds();
      if (opt.pid > 0) {
        cpuEnd = processCpuSeconds(opt.pid);
        rssKib = peakRssKib(opt.pid);
      }
      done = true;
    } else if (swarm.bots[0].closed) {
      failure = "bot 1 was closed" + (swarm.stats.firstReason.empty() ? "" : ": " + swarm.stats.firstReason);
    } else if (Clock::now() > setupDeadline && times.empty()) {
      failure = "no turn before the setup limit";
    } else if (!times.empty() && secondsSince(lastTurn) > kStallSeconds) {
      failure = "bot 1 stalled";
    }
  }
  swarm.measuring = false;
  for (Bot& b : swarm.bots)
    if (b.fd >= 0 && !b.closed) ::close(b.fd);
  ::close(epfd);

  const auto& times = swarm.stats.turnTimes;
  std::vector<double> intervals;
  for (std::size_t i = std::size_t(turnsAtStart) + 1; done && i < times.size(); ++i)
    intervals.push_back(std::chrono::duration<double, std::micro>(times[i] - times[i - 1]).count());
  const long turns = long(intervals.size());
  const double window =
      turns > 0 ? std::chrono::duration<double>(times.back() - times[std::size_t(turnsAtStart)]).count() : 0;
  const double cpuPerTurnUs = (cpuStart >= 0 && cpuEnd >= 0 && turns > 0) ? 1e6 * (cpuEnd - cpuStart) / double(turns) : -1;
  if (!failure.empty()) std::fprintf(stderr, "bench-load: %s\n", failure.c_str());
  std::printf(
      "RESULT bots=%d admitted=%ld turns=%ld window_s=%.3f turns_per_s=%.1f p50_us=%.0f p99_us=%.0f "
      "cpu_us_per_turn=%.0f rss_kib=%ld report_bytes=%.0f deaths=%ld early_closes=%ld load_cpu_pct=%.0f ok=%d\n",
      opt.bots, swarm.stats.admitted, turns, window, window > 0 ? double(turns) / window : 0.0,
      percentile(intervals, 0.5), percentile(intervals, 0.99), cpuPerTurnUs, rssKib,
      swarm.stats.reportLines > 0 ? swarm.stats.reportBytes / double(swarm.stats.reportLines) : 0.0,
      swarm.stats.deaths, swarm.stats.earlyCloses,
      window > 0 ? 100 * (ownEnd - ownStart) / window : 0.0, failure.empty() && turns > 0 ? 1 : 0);
  return failure.empty() && turns > 0 ? 0 : 1;
}
