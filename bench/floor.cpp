// bench-floor: the I/O floor of the turn protocol. A server with no game
// rules that does only what every server of this protocol must: it gathers N
// players on 127.0.0.1, sends each a small admission (a 1 x 1 map, the
// "UID CAPACITY MONEY" line, a spawn line), and then plays turns: for each
// player in order one write carrying the last turn's report line and this
// turn's (empty) package line, then one reply line read from each player in
// order. The report line is built once per turn ("#UID" and the direction of
// a Move reply, for every player of the turn) and, with -l, padded with
// blanks to LEN bytes so that the floor sends as many bytes as a real game.
//
//   bench-floor -p PORT -n N [-l LEN] [-T SECONDS]
//
// Ends when no player is left or after SECONDS (default 600).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A client that sends no greeting in time is closed; a player that takes no
// bytes or sends no reply for the longer time is dropped.
constexpr int kGreetingTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 10000;

struct Player {
  int fd = -1;
  int uid = 0;
  std::string in;  // received bytes not consumed yet
  char move = 0;   // direction of this turn's Move reply, or 0
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: bench-floor -p PORT -n N [-l LEN] [-T SECONDS]\n");
  std::exit(2);
}

// Bounds every blocking receive and send on the socket.
void setTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads one line (without its line feed) into line. The socket blocks, so a
// reply costs one recv, the least a server can spend on it. false at end of
// input, on an error or when the socket's time-out passes.
bool readLine(Player& p, std::string& line) {
  for (;;) {
    auto nl = p.in.find('\n');
    if (nl != std::string::npos) {
      line.assign(p.in, 0, nl);
      p.in.erase(0, nl + 1);
      return true;
    }
    char buf[4096];
    ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p.in.append(buf, std::size_t(n));
  }
}

// Writes the pieces in one writev; continues only with what a short write
// left. false on an error or when the socket's time-out passes.
bool writeAll(int fd, iovec* iov, int count) {
  while (count > 0) {
    ssize_t w = writev(fd, iov, count);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    auto done = std::size_t(w);
    while (count > 0 && done >= iov->iov_len) {
      done -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + done;
      iov->iov_len -= done;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, count = 0;
  long padTo = 0;
  double seconds = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view a = argv[i];
    const char* v = argv[i + 1];
    if (a == "-p") port = std::atoi(v);
    else if (a == "-n") count = std::atoi(v);
    else if (a == "-l") padTo = std::atol(v);
    else if (a == "-T") seconds = std::atof(v);
    else usage();
  }
  if (argc % 2 == 0 || port <= 0 || count < 1) usage();
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(std::uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 128) != 0) {
    std::perror("bench-floor: listen");
    return 1;
  }

  // Gather: every connection that greets within 2 s becomes a player.
  std::vector<Player> players;
  std::string line;
  while (int(players.size()) < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd pfd{listener, POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, int(left)) <= 0) {
      std::fprintf(stderr, "bench-floor: only %zu of %d players came\n", players.size(), count);
      return 1;
    }
    Player p;
    p.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (p.fd < 0) continue;
    setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setTimeouts(p.fd, kGreetingTimeoutMs);
    if (!readLine(p, line)) {
      ::close(p.fd);
      continue;
    }
    setTimeouts(p.fd, kReplyTimeoutMs);
    p.uid = int(players.size()) + 1;
    players.push_back(std::move(p));
  }
  ::close(listener);

  for (Player& p : players) {
    std::string admission = "1 1\n.\n" + std::to_string(p.uid) + " 50 5000\n#" + std::to_string(p.uid) + " X 1 Y 1\n";
    iovec iov{admission.data(), admission.size()};
    if (!writeAll(p.fd, &iov, 1)) {
      ::close(p.fd);
      p.fd = -1;
    }
  }

  std::string report;  // last turn's report line with its line feed; empty before the first turn
  char packageLine[] = "\n";
  long turns = 0;
  while (Clock::now() < end) {
    std::erase_if(players, [](const Player& p) { return p.fd < 0; });
    if (players.empty()) break;
    for (Player& p : players) {
      iovec iov[2] = {{report.data(), report.size()}, {packageLine, 1}};
      if (!writeAll(p.fd, iov, 2)) {
        ::close(p.fd);
        p.fd = -1;
      }
    }
    for (Player& p : players) {
      p.move = 0;
      if (p.fd < 0) continue;
      if (!readLine(p, line)) {
        ::close(p.fd);
        p.fd = -1;
        continue;
      }
      auto at = line.find(" Move ");
      if (at != std::string::npos && at + 6 < line.size()) p.move = line[at + 6];
    }
    report.clear();
    for (const Player& p : players) {
      if (!report.empty()) report += ' ';
      report += '#' + std::to_string(p.uid);
      if (p.move != 0) {
        report += ' ';
        report += p.move;
      }
    }
    if (long(report.size()) < padTo) report.append(std::size_t(padTo) - report.size(), ' ');
    report += '\n';
    ++turns;
  }
  for (Player& p : players)
    if (p.fd >= 0) ::close(p.fd);
  std::fprintf(stderr, "bench-floor: %ld turns\n", turns);
  return 0;
}
