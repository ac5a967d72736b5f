// Helpers for end-to-end tests that start the real robot-server binary and
// talk to it over TCP on 127.0.0.1. Every wait is bounded; nothing here
// throws or raises SIGPIPE; a ServerProcess kills its child (SIGTERM, then
// SIGKILL) and reaps it when it goes out of scope, so no test leaves a
// process behind.
//
//   servertest::TempDir dir;
//   std::string map = dir.writeFile("a.map", "...\n...\n");
//   int port = servertest::freePort();
//   servertest::ServerProcess server({"-m", map, "-k", packs, "-p", std::to_string(port),
//                                     "-o", "1"});
//   ASSERT_TRUE(server.waitForStdout("ready for game", 5s)) << server.stderrText();
//   auto client = servertest::TcpClient::connect(port, 5s);
//   ASSERT_TRUE(client);
//   client->send("Player\n");
//   auto line = client->readLine(2s);            // the first map line, without '\n'
//   EXPECT_EQ(server.waitExit(10s), 0);
//
// The helpers are used from the test's own thread only. A ServerProcess
// fails the running test when the child reported a sanitizer error on its
// standard error, so reports of a sanitized build are noticed even where a
// test kills the server or does not look at what it wrote there.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace servertest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace detail {

inline int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

inline void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

inline void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads what `fd` holds now without waiting; closes it at end of input.
// True when anything was read or input ended.
inline bool drainFd(int& fd, std::string& into) {
  if (fd < 0) return false;
  bool progress = false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      progress = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return progress;
    closeFd(fd);  // end of input or a failed pipe: nothing more will come
    return true;
  }
}

}  // namespace detail

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "robot-server-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // The full name of `name` inside the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `contents` byte for byte to `name` inside the directory
  // (truncating it) and returns the file's full name.
  std::string writeFile(std::string_view name, std::string_view contents) const {
    std::string full = file(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", full.c_str());
      std::abort();
    }
    return full;
  }

 private:
  std::string path_;
};

// A TCP port on 127.0.0.1 that was free a moment ago (the OS picked it for a
// socket bound to port 0, which is closed again). 0 when no socket could be
// bound.
inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// A child process with standard input from /dev/null and standard output and
// error captured through pipes into buffers. The buffers fill whenever one of
// the waiting or reading members runs, so a chatty child never blocks on a
// full pipe while the test waits for it.
class ServerProcess {
 public:
  // Starts the robot-server binary of this build with `args` (argv[1..]) in
  // `workDir` (the test's own working directory when empty); each entry of
  // `extraEnv` ("NAME=value") is added to the inherited environment.
#ifdef ROBOT_SERVER_PATH
  explicit ServerProcess(const std::vector<std::string>& args, const std::string& workDir = {},
                         const std::vector<std::string>& extraEnv = {})
      : ServerProcess(ROBOT_SERVER_PATH, args, workDir, extraEnv) {}
#endif

  // Starts `program` (a path, not searched for) the same way.
  ServerProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& workDir, const std::vector<std::string>& extraEnv) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      std::perror("pipe2");
      std::abort();
    }
    // Everything the child needs is built before fork: after fork only
    // async-signal-safe calls are allowed in a threaded test process.
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* dir = workDir.empty() ? nullptr : workDir.c_str();

    pid_t pid = ::fork();
    if (pid < 0) {
      std::perror("fork");
      std::abort();
    }
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
        ::_exit(126);
      }
      if (dir != nullptr && ::chdir(dir) != 0) ::_exit(126);
      // The default disposition of SIGPIPE, whatever the test process set
      // (an ignored signal stays ignored across exec).
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &dfl, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      static const char msg[] = "exec failed\n";
      ssize_t ignored = ::write(2, msg, sizeof msg - 1);
      (void)ignored;
      ::_exit(127);
    }
    pid_ = pid;
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    detail::setNonBlocking(outFd_);
    detail::setNonBlocking(errFd_);
    // A descriptor that becomes readable when the child exits, where the
    // kernel offers one; otherwise exits are noticed in short poll slices.
#ifdef SYS_pidfd_open
    long pfd = ::syscall(SYS_pidfd_open, pid_, 0);
    pidFd_ = pfd >= 0 ? static_cast<int>(pfd) : -1;
    if (pidFd_ >= 0) ::fcntl(pidFd_, F_SETFD, FD_CLOEXEC);
#endif
  }

  ~ServerProcess() {
    kill();
    detail::closeFd(outFd_);
    detail::closeFd(errFd_);
    detail::closeFd(pidFd_);
    for (std::string_view mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                  "WARNING: ThreadSanitizer", "runtime error: ",
                                  "SUMMARY: UndefinedBehaviorSanitizer"}) {
      if (err_.find(mark) != std::string::npos) {
        ADD_FAILURE() << "the server reported a sanitizer error:\n" << err_;
        break;
      }
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The child's exit status once it has ended within `timeout`: its exit
  // code, or 128 + the signal that ended it; none while it is still running.
  // Also collects the output the child wrote before it ended.
  std::optional<int> waitExit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      if (reap()) {
        // Whatever is still in the pipes; a grandchild holding them open
        // must not stall the test, so this is bounded too.
        pumpUntil(Clock::now() + 1s, [&] { return outFd_ < 0 && errFd_ < 0; });
        return status_;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      pump(deadline, pidFd_ >= 0 ? -1 : 10);
    }
  }

  // True once the child has written `text` on standard output (looked for
  // in all it has written so far), within `timeout`.
  bool waitForStdout(std::string_view text, std::chrono::milliseconds timeout) {
    return pumpUntil(Clock::now() + timeout,
                     [&] { return out_.find(text) != std::string::npos; });
  }

  // Same for standard error.
  bool waitForStderr(std::string_view text, std::chrono::milliseconds timeout) {
    return pumpUntil(Clock::now() + timeout,
                     [&] { return err_.find(text) != std::string::npos; });
  }

  // All the child has written on standard output / error so far.
  const std::string& stdoutText() {
    drain();
    return out_;
  }
  const std::string& stderrText() {
    drain();
    return err_;
  }

  bool running() { return !reap(); }

  // The identifiers of the child's threads now (none once it has ended).
  std::set<long> threadIds() const {
    std::set<long> ids;
    std::error_code ec;
    const std::string dir = "/proc/" + std::to_string(pid_) + "/task";
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      ids.insert(std::strtol(it->path().filename().c_str(), nullptr, 10));
    }
    return ids;
  }

  // True once every thread of the child that is not in `before` (taken
  // with threadIds) has ended, within `timeout`. A thread started and ended
  // between two looks counts as ended.
  bool waitForThreadsToEnd(const std::set<long>& before, std::chrono::milliseconds timeout) {
    auto onlyOld = [&] {
      auto now = threadIds();
      return std::includes(before.begin(), before.end(), now.begin(), now.end());
    };
    auto deadline = Clock::now() + timeout;
    for (;;) {
      if (onlyOld()) return true;
      if (Clock::now() >= deadline) return false;
      // Threads leave no descriptor to poll: look again shortly, collecting
      // output meanwhile.
      pump(deadline, 5);
    }
  }

  // The number of descriptors the child holds open now.
  std::size_t openDescriptors() const {
    std::size_t n = 0;
    std::error_code ec;
    const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      ++n;
    }
    return n;
  }

  // True once the child holds at least `count` descriptors, within `timeout`.
  bool waitForOpenDescriptors(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      if (openDescriptors() >= count) return true;
      if (Clock::now() >= deadline) return false;
      pump(deadline, 5);
    }
  }

  // Ends the child: SIGTERM, then SIGKILL when it has not ended within
  // `grace`, and reaps it. Does nothing once it has been reaped.
  void kill(std::chrono::milliseconds grace = 2s) {
    if (reap()) return;
    ::kill(pid_, SIGTERM);
    if (waitExit(grace)) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    record(st);
    drain();
  }

 private:
  // True once the child has ended (reaping it on the first call that sees
  // it).
  bool reap() {
    if (status_) return true;
    int st = 0;
    pid_t r;
    do r = ::waitpid(pid_, &st, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
      record(st);
      return true;
    }
    if (r < 0) {  // not our child any more: nothing to wait for
      status_ = -1;
      return true;
    }
    return false;
  }

  void record(int st) {
    if (WIFEXITED(st)) status_ = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) status_ = 128 + WTERMSIG(st);
    else status_ = -1;
  }

  void drain() {
    detail::drainFd(outFd_, out_);
    detail::drainFd(errFd_, err_);
  }

  // Waits for output or the child's exit until `deadline` (or `sliceMs`,
  // when not -1) and collects what came.
  void pump(Clock::time_point deadline, int sliceMs) {
    pollfd fds[3];
    nfds_t n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (pidFd_ >= 0 && !status_) fds[n++] = {pidFd_, POLLIN, 0};
    int wait = detail::msLeft(deadline);
    if (sliceMs >= 0 && sliceMs < wait) wait = sliceMs;
    if (n == 0) {
      // Nothing to watch but the exit, and no pidfd: wait in a short slice.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
    } else {
      int r = ::poll(fds, n, wait);
      (void)r;
    }
    drain();
  }

  template <class Done>
  bool pumpUntil(Clock::time_point deadline, Done done) {
    for (;;) {
      drain();
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      // Once the child has ended and both pipes are closed nothing more
      // can come.
      bool ended = reap();
      if (ended && outFd_ < 0 && errFd_ < 0) return false;
      pump(deadline, (pidFd_ >= 0 || ended) ? -1 : 10);
    }
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int pidFd_ = -1;
  std::optional<int> status_;
  std::string out_;
  std::string err_;
};

// A TCP client of 127.0.0.1:port with bounded waits. Reads are buffered in
// the client, so lines and the rest of the input can be taken in any order.
class TcpClient {
 public:
  // Connects, retrying while the connection is refused, until `timeout`
  // passes. None when no connection could be made in time.
  static std::optional<TcpClient> connect(int port, std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    auto pause = 5ms;
    for (;;) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return std::nullopt;
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<std::uint16_t>(port));
      int r;
      do r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      while (r < 0 && errno == EINTR);
      if (r == 0) {
        detail::setNonBlocking(fd);
        return TcpClient(fd);
      }
      ::close(fd);
      if (Clock::now() + pause >= deadline) return std::nullopt;
      // The server may not listen yet: retry after a pause that grows, so
      // a slow start costs few attempts.
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
  }

  TcpClient(TcpClient&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), buf_(std::move(other.buf_)), eof_(other.eof_) {}
  TcpClient& operator=(TcpClient&& other) noexcept {
    if (this != &other) {
      detail::closeFd(fd_);
      fd_ = std::exchange(other.fd_, -1);
      buf_ = std::move(other.buf_);
      eof_ = other.eof_;
    }
    return *this;
  }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;
  ~TcpClient() { detail::closeFd(fd_); }

  int fd() const { return fd_; }

  // Sends all of `text`; false when the connection fails or takes nothing
  // for `timeout`.
  bool send(std::string_view text, std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    while (!text.empty()) {
      if (fd_ < 0) return false;
      ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n > 0) {
        text.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, detail::msLeft(deadline)) <= 0) return false;
        continue;
      }
      return false;
    }
    return true;
  }

  // The next line without its '\n', once it has come within `timeout`.
  // None on a time-out or when input ends first (the unfinished rest stays
  // buffered; see peerClosed and rest).
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    std::size_t searched = 0;
    for (;;) {
      std::size_t at = buf_.find('\n', searched);
      if (at != std::string::npos) {
        std::string line = buf_.substr(0, at);
        buf_.erase(0, at + 1);
        return line;
      }
      searched = buf_.size();
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // The next `count` lines, or none when any of them does not come within
  // `timeout` in all.
  std::optional<std::vector<std::string>> readLines(std::size_t count,
                                                    std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    std::vector<std::string> lines;
    while (lines.size() < count) {
      auto line = readLine(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
      if (!line) return std::nullopt;
      lines.push_back(std::move(*line));
    }
    return lines;
  }

  // Everything up to the end of input, or none when the peer has not closed
  // within `timeout` (what came stays buffered).
  std::optional<std::string> readAll(std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    while (!eof_) {
      if (!fill(deadline) && !eof_) return std::nullopt;
    }
    return std::exchange(buf_, {});
  }

  // True when the peer closes (or resets) the connection within `timeout`;
  // what it sent before stays buffered.
  bool peerClosed(std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    while (!eof_) {
      if (!fill(deadline) && !eof_) return false;
    }
    return true;
  }

  // Input taken from the connection but not yet returned as a line.
  const std::string& rest() const { return buf_; }

  // True once the program at the other end has read everything sent on this
  // connection, within `timeout`: the peer's kernel has acknowledged all of
  // it and the peer's socket holds none of it unread. For a peer on
  // 127.0.0.1 only (its socket is looked up in /proc/net/tcp).
  bool peerHasRead(std::chrono::milliseconds timeout = 5s) {
    sockaddr_in ours{}, theirs{};
    socklen_t len = sizeof ours;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ours), &len) != 0) return false;
    len = sizeof theirs;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&theirs), &len) != 0) return false;
    auto deadline = Clock::now() + timeout;
    for (;;) {
      int unacknowledged = 0;
      if (::ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0) return false;
      if (unacknowledged == 0) {
        auto unread = receiveQueue(ntohs(theirs.sin_port), ntohs(ours.sin_port));
        if (unread && *unread == 0) return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  // Closes our sending side; the peer sees end of input.
  void shutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }

 private:
  explicit TcpClient(int fd) : fd_(fd) {}

  // The bytes waiting unread in the receive queue of the IPv4 socket on
  // 127.0.0.1:local connected to 127.0.0.1:remote; none when there is no
  // such socket.
  static std::optional<unsigned long> receiveQueue(int local, int remote) {
    char want[64];
    std::snprintf(want, sizeof want, "0100007F:%04X 0100007F:%04X", unsigned(local),
                  unsigned(remote));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
      // "  sl: local remote st tx_queue:rx_queue ..."
      std::istringstream fields(line);
      std::string slot, localAddr, remoteAddr, state, queues;
      if (!(fields >> slot >> localAddr >> remoteAddr >> state >> queues)) continue;
      if (localAddr + " " + remoteAddr != want) continue;
      const auto colon = queues.find(':');
      if (colon == std::string::npos) return std::nullopt;
      return std::strtoul(queues.c_str() + colon + 1, nullptr, 16);
    }
    return std::nullopt;
  }

  // Waits for input until `deadline` and appends it; false on a time-out or
  // at end of input (then eof_ is set).
  bool fill(Clock::time_point deadline) {
    if (eof_ || fd_ < 0) {
      eof_ = true;
      return false;
    }
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        buf_.append(buf, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) {
        eof_ = true;
        return false;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {  // reset: the peer is gone
        eof_ = true;
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, detail::msLeft(deadline));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
    }
  }

  int fd_ = -1;
  std::string buf_;
  bool eof_ = false;
};

}  // namespace servertest
