// Helpers for tests that talk to a stream from the other end of a socket or
// pipe: bounded reads and a complete write on a raw descriptor. Every wait is
// bounded; nothing here throws or raises SIGPIPE.
//
//   auto [ours, theirs] = iotest::socketPair();  // tests/io/socket_support.h
//   auto stream = std::make_shared<io::TextStream>(std::move(ours));
//   ... code under test writes to `stream` ...
//   EXPECT_EQ(iotest::readUntil(theirs.get(), "\n", 1s), "expected line\n");
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iotest {

using namespace std::chrono_literals;
using TestClock = std::chrono::steady_clock;

namespace detail {

inline bool isSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits until `fd` is readable (or writable) or the deadline passes.
inline bool waitReady(int fd, short events, TestClock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TestClock::now()).count();
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || TestClock::now() >= deadline) return false;
  }
}

// One read of at most `max` bytes once input is there. >0: bytes read into
// `buf`; 0: end of input; -1: deadline passed or error.
inline long readOnce(int fd, char* buf, std::size_t max, TestClock::time_point deadline,
                     int flags = 0) {
  for (;;) {
    if (!waitReady(fd, POLLIN, deadline)) return -1;
    ssize_t n = flags != 0 ? ::recv(fd, buf, max, flags) : ::read(fd, buf, max);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

}  // namespace detail

// Everything that arrives until no byte has come for `quiet` (or input ends,
// or `limit` has passed in all).
inline std::string readAvailable(int fd, std::chrono::milliseconds quiet,
                                 std::chrono::milliseconds limit = 10s) {
  std::string got;
  auto end = TestClock::now() + limit;
  char buf[65536];
  for (;;) {
    auto deadline = std::min(TestClock::now() + quiet, end);
    long n = detail::readOnce(fd, buf, sizeof buf, deadline);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// Exactly `n` bytes, or fewer when input ends or `timeout` passes first.
// Reads nothing beyond the n-th byte.
inline std::string readExactly(int fd, std::size_t n, std::chrono::milliseconds timeout) {
  std::string got;
  auto deadline = TestClock::now() + timeout;
  char buf[65536];
  while (got.size() < n) {
    long r = detail::readOnce(fd, buf, std::min(sizeof buf, n - got.size()), deadline);
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

// The bytes up to and including the first `terminator`, or what arrived
// before input ended or `timeout` passed. Reads nothing beyond the
// terminator, so later reads see the rest (sockets are peeked; other
// descriptors are read a byte at a time).
inline std::string readUntil(int fd, std::string_view terminator,
                             std::chrono::milliseconds timeout) {
  std::string got;
  auto deadline = TestClock::now() + timeout;
  bool socket = detail::isSocket(fd);
  char buf[65536];
  for (;;) {
    long n = detail::readOnce(fd, buf, socket ? sizeof buf : 1, deadline,
                              socket ? MSG_PEEK : 0);
    if (n <= 0) return got;
    std::size_t from = got.size() >= terminator.size() ? got.size() - terminator.size() + 1 : 0;
    std::size_t before = got.size();
    got.append(buf, static_cast<std::size_t>(n));
    std::size_t at = got.find(terminator, from);
    std::size_t keep = at == std::string::npos ? got.size() : at + terminator.size();
    got.resize(keep);
    if (socket) {
      // Take from the socket only what was kept of the peeked bytes.
      std::size_t take = keep - before;
      while (take > 0) {
        ssize_t r = ::recv(fd, buf, take, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return got;
        take -= static_cast<std::size_t>(r);
      }
    }
    if (at != std::string::npos) return got;
  }
}

// All bytes until the peer closes, or none when it has not closed within
// `timeout`.
inline std::optional<std::string> readUntilClosed(int fd, std::chrono::milliseconds timeout) {
  std::string got;
  auto deadline = TestClock::now() + timeout;
  char buf[65536];
  for (;;) {
    long n = detail::readOnce(fd, buf, sizeof buf, deadline);
    if (n < 0) return std::nullopt;
    if (n == 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// Writes all of `data`; false when the descriptor fails or accepts nothing
// for `timeout`. Never raises SIGPIPE on a socket.
inline bool writeAll(int fd, std::string_view data, std::chrono::milliseconds timeout = 10s) {
  bool socket = detail::isSocket(fd);
  auto deadline = TestClock::now() + timeout;
  while (!data.empty()) {
    ssize_t n = socket ? ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                       : ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      deadline = TestClock::now() + timeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!detail::waitReady(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Two connected sockets that keep the boundaries of every send, so that a
// test can count the sends made to one end: each packet is one send.
inline std::pair<int, int> packetSocketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return {-1, -1};
  return {fds[0], fds[1]};
}

// The packets that arrive until none has come for 50 ms, each whole (up to
// 1 MiB; a longer one would be cut short).
inline std::vector<std::string> packets(int fd) {
  std::vector<std::string> got;
  std::vector<char> buf(1 << 20);
  for (;;) {
    long n = detail::readOnce(fd, buf.data(), buf.size(), TestClock::now() + 50ms, MSG_DONTWAIT);
    if (n <= 0) return got;
    got.emplace_back(buf.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace iotest
