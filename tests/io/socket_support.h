// Sockets for tests: a connected pair, the port a listener is bound to, and
// a client connection to 127.0.0.1. Failures throw io::IoError with the
// reason, as the product's socket operations do.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "io/fd.h"
#include "io/io_error.h"

namespace iotest {

namespace detail {

[[noreturn]] inline void fail(const std::string& what, int err) {
  throw io::IoError(what + ": " + std::strerror(err));
}

}  // namespace detail

// Two connected stream sockets.
inline std::pair<io::Fd, io::Fd> socketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    detail::fail("cannot create socket pair", errno);
  return {io::Fd(fds[0]), io::Fd(fds[1])};
}

// The port a socket is bound to (for tests that listen on port 0).
inline std::uint16_t localPort(const io::Fd& socket) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    detail::fail("cannot read socket address", errno);
  return ntohs(addr.sin_port);
}

// A connected client socket to 127.0.0.1:port, without Nagle's delay like
// the server's own sockets.
inline io::Fd connectLoopback(std::uint16_t port) {
  io::Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) detail::fail("cannot create socket", errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const std::string failure = "cannot connect to port " + std::to_string(port);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) detail::fail(failure, errno);
    // An interrupted connect goes on in the background: wait for its outcome.
    pollfd p{s.get(), POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) detail::fail(failure, errno);
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) detail::fail(failure, err);
  }
  int on = 1;
  ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

}  // namespace iotest
