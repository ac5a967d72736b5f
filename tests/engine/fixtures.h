// Clients for engine tests: the server side of a socket pair as the stream a
// robot or an observer uses, and the raw peer descriptor that plays the
// client, read with bounded waits so that the bytes checked are exactly what
// a client would see.
//
// Every wait is bounded; nothing here sleeps. Header-only; each test binary
// includes it as "tests/engine/fixtures.h".
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "engine/connection.h"
#include "engine/robot.h"
#include "io/fd.h"
#include "io/text_stream.h"
#include "model/board.h"
#include "model/config.h"
#include "tests/io/socket_support.h"

namespace engine::fixtures {

using Ms = std::chrono::milliseconds;

// How long a test waits for bytes it expects.
inline constexpr Ms kWait{2000};
// How long a test waits to be sure that nothing more arrives.
inline constexpr Ms kQuiet{50};

// The client end of a socket pair. Bytes read but not yet handed out stay in
// an internal buffer, so reading line by line never loses what followed.
class Peer {
 public:
  Peer() = default;
  explicit Peer(io::Fd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }
  // True once the server side has closed (end of input was read).
  bool sawEof() const { return eof_; }

  // Writes all of `text`; fails the test (and returns false) when it cannot
  // within `timeout`.
  bool send(std::string_view text, Ms timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!text.empty()) {
      if (!waitFor(POLLOUT, deadline)) {
        ADD_FAILURE() << "peer could not send within the time-out";
        return false;
      }
      ssize_t n = ::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        ADD_FAILURE() << "peer send failed: errno " << errno;
        return false;
      }
      text.remove_prefix(std::size_t(n));
    }
    return true;
  }

  // Up to and including the `n`-th line feed, or everything that arrived
  // when `timeout` passes or the server closes first.
  std::string readLines(std::size_t n, Ms timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end = 0;
    std::size_t found = 0;
    while (true) {
      while (found < n) {
        std::size_t lf = buf_.find('\n', end);
        if (lf == std::string::npos) break;
        end = lf + 1;
        ++found;
      }
      if (found == n) return take(end);
      if (!fillOnce(deadline)) return take(buf_.size());
    }
  }
  // One line without its line feed (partial when it does not complete).
  std::string readLine(Ms timeout = kWait) {
    std::string s = readLines(1, timeout);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Everything until the server closes, or until `timeout` passes.
  std::string readUntilClosed(Ms timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fillOnce(deadline)) {
    }
    return take(buf_.size());
  }
  // Everything that arrives until no byte has come for `quiet`.
  std::string readAvailable(Ms quiet = kQuiet) {
    while (fillOnce(std::chrono::steady_clock::now() + quiet)) {
    }
    return take(buf_.size());
  }

  // Closes the client's end: the server sees end of input, and its writes fail.
  void close() { fd_.reset(); }
  // Ends the client's output only: the server reads end of input.
  void shutdownWrite() { ::shutdown(fd_.get(), SHUT_WR); }

 private:
  std::string take(std::size_t n) {
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
      auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() < 0) left = Ms{0};
      pollfd p{fd_.get(), events, 0};
      int r = ::poll(&p, 1, int(left.count()));
      if (r < 0 && errno == EINTR) continue;
      return r > 0;
    }
  }
  // Reads once what is there, waiting up to the deadline; false on end of
  // input, a failure or the deadline.
  bool fillOnce(std::chrono::steady_clock::time_point deadline) {
    if (eof_ || !fd_.valid()) return false;
    if (!waitFor(POLLIN, deadline)) return false;
    char chunk[65536];
    while (true) {
      ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        eof_ = true;
        return false;
      }
      buf_.append(chunk, std::size_t(n));
      return true;
    }
  }

  io::Fd fd_;
  std::string buf_;
  bool eof_ = false;
};

// The server side of a fresh socket pair as a stream, and its client.
struct ClientPair {
  std::shared_ptr<io::TextStream> stream;
  Peer peer;
};
inline ClientPair makeClientPair(io::Buffering buffering = io::Buffering::Block) {
  auto [server, client] = iotest::socketPair();
  return ClientPair{std::make_shared<io::TextStream>(std::move(server), buffering),
                    Peer(std::move(client))};
}

// A configuration for robots: start square, fuel and capacity.
inline model::Config robotConfig(model::Position start = {1, 1}, mpz_class fuel = 5000,
                                 mpz_class capacity = 50) {
  model::Config config;
  config.init = start;
  config.fuel = std::move(fuel);
  config.capacity = std::move(capacity);
  return config;
}

// A robot (made by newRobot, so its events hold Spawned at `start`) whose
// stream's client is `peer`.
struct RobotClient {
  RobotPtr robot;
  Peer peer;
};
inline RobotClient makeRobot(std::int32_t uid, model::Position start = {1, 1},
                             mpz_class fuel = 5000, mpz_class capacity = 50) {
  auto pair = makeClientPair(io::Buffering::Block);
  return RobotClient{newRobot(robotConfig(start, std::move(fuel), std::move(capacity)), uid,
                              pair.stream),
                     std::move(pair.peer)};
}

// An observer connection (made by newConnection, so line buffered) whose
// client is `peer`.
struct ObserverClient {
  ConnectionPtr connection;
  Peer peer;
};
inline ObserverClient makeObserver() {
  auto pair = makeClientPair(io::Buffering::Block);
  return ObserverClient{newConnection(pair.stream), std::move(pair.peer)};
}

}  // namespace engine::fixtures
