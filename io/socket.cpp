#include "io/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/shortage.h"

namespace io {
namespace {

[[noreturn]] void fail(const std::string& what, int err) {
  throw IoError(what + ": " + std::strerror(err));
}

// Every socket is close-on-exec: the robot mode starts client programs, which
// must not inherit (and so keep open) other clients' connections.
Fd newTcpSocket() {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) fail("cannot create socket", errno);
  return s;
}

// A stream flushes a whole turn's lines in one write, so Nagle's delay would
// only add latency to each turn.
void disableNagle(const Fd& s) {
  int on = 1;
  ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Errors that concern only the pending connection, not the listener: Linux
// reports a connection's network errors through accept().
bool isPendingConnectionError(int err) {
  switch (err) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EOPNOTSUPP:
      return true;
    default:
      return false;
  }
}

}  // namespace

Fd listenTcp(std::uint16_t port) {
  Fd s = newTcpSocket();
  int on = 1;
  if (::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    fail("cannot set address reuse", errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    fail("cannot bind port " + std::to_string(port), errno);
  if (::listen(s.get(), 128) != 0) fail("cannot listen on port " + std::to_string(port), errno);
  return s;
}

Fd acceptConnection(const Fd& listener) {
  ShortageBackoff backoff;
  for (;;) {
    Fd c(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (c.valid()) {
      disableNagle(c);
      return c;
    }
    if (isResourceShortage(errno)) {
      // The listening socket stays readable while the connection waits in
      // the queue, so poll would return at once: wait a pause that grows
      // while the shortage lasts, then try again.
      backoff.pause();
      continue;
    }
    if (!isPendingConnectionError(errno)) fail("accept failed", errno);
  }
}

}  // namespace io
