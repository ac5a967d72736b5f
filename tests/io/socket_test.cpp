/*
 * Exercises TCP listening and accepting over loopback, and the TextStream that takes over an
 * accepted socket. Connected supplies a listener with both ends of one connection; tests move an
 * end into a stream or reset it to provoke a failure, which must surface as IoError. The last test
 * covers the raw read helpers, on a socket and on a pipe.
 */
#include "io/socket.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "io/text_stream.h"
#include "tests/io/socket_support.h"
#include "tests/io/test_support.h"

namespace {

using namespace std::chrono_literals;
using io::Buffering;
using io::Clock;
using io::IoError;
using io::TextStream;

bool hasFlag(int fd, int flag) { return (::fcntl(fd, F_GETFL) & flag) != 0; }
bool closeOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// A listener on a free port with one accepted connection.
struct Connected {
  Connected() {
    // Port 0 lets the kernel pick a free port, so it has to be read back before connecting. The
    // connect completes in the listen backlog, which lets a single thread connect first and accept
    // afterwards.
    listener = io::listenTcp(0);
    port = iotest::localPort(listener);
    client = iotest::connectLoopback(port);
    server = io::acceptConnection(listener);
  }
  io::Fd listener;
  std::uint16_t port = 0;
  io::Fd client;
  io::Fd server;
};

TEST(Socket, ListenConnectAcceptAndTalk) {
  Connected c;
  EXPECT_NE(c.port, 0);
  // Accepted sockets start blocking; the stream that takes one over makes it
  // non-blocking. Nothing leaks into the programs the server starts.
  EXPECT_FALSE(hasFlag(c.server.get(), O_NONBLOCK));
  EXPECT_TRUE(closeOnExec(c.server.get()));
  EXPECT_TRUE(closeOnExec(c.listener.get()));
  EXPECT_TRUE(closeOnExec(c.client.get()));

  TextStream server(std::move(c.server));
  EXPECT_TRUE(hasFlag(server.fd(), O_NONBLOCK));
  TextStream client(std::move(c.client), Buffering::Line);

  // The client is line buffered, so the line feed sends this without a flush.
  client.write("Player\n");
  auto greeting = server.readLine(Clock::now() + 2s);
  EXPECT_EQ(greeting.status, io::LineStatus::Ok);
  EXPECT_EQ(greeting.line, "Player");

  server.write("map\n");
  server.write("1 50 5000\n");
  server.flush();
  EXPECT_EQ(client.readLine(Clock::now() + 2s).line, "map");
  EXPECT_EQ(client.readLine(Clock::now() + 2s).line, "1 50 5000");
}

TEST(Socket, ListeningOnAPortInUseFailsWithTheReason) {
  // Must stay open for the whole test: it is what keeps the port in use.
  io::Fd first = io::listenTcp(0);
  std::uint16_t port = iotest::localPort(first);
  try {
    io::listenTcp(port);
    FAIL() << "second listener on port " << port;
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(std::strerror(EADDRINUSE)), std::string::npos)
        << e.what();
  }
}

TEST(Socket, ConnectingToAClosedPortFails) {
  std::uint16_t port;
  {
    // Closing at the end of this scope leaves a port number that nothing listens on.
    io::Fd listener = io::listenTcp(0);
    port = iotest::localPort(listener);
  }
  EXPECT_THROW(iotest::connectLoopback(port), IoError);
}

TEST(Socket, AcceptOnASocketThatDoesNotListenFails) {
  auto [a, b] = iotest::socketPair();
  EXPECT_THROW(io::acceptConnection(a), IoError);
}

TEST(Socket, WritingToAVanishedTcpPeerFailsWithoutSigpipe) {
  // Under the default action a SIGPIPE would end the test binary instead of reaching the catch
  // below.
  auto old = ::signal(SIGPIPE, SIG_DFL);
  Connected c;
  TextStream server(std::move(c.server), Buffering::Line);
  c.client.reset();
  // The first write may still be accepted by the kernel; the peer's reset
  // makes a later one fail.
  bool failed = false;
  // At most 200 writes 5 ms apart, about a second, give the reset time to arrive.
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      server.write("report line\n");
      std::this_thread::sleep_for(5ms);
    } catch (const IoError&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(server.isBroken());
  ::signal(SIGPIPE, old);
}

TEST(Socket, AResetConnectionFailsTheRead) {
  Connected c;
  TextStream server(std::move(c.server));
  linger hard{1, 0};  // close with a reset instead of an orderly end
  ASSERT_EQ(::setsockopt(c.client.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  c.client.reset();
  // The reset counts as input, so the wait succeeds and the error appears only in the read.
  EXPECT_TRUE(server.waitForInput(2000));
  EXPECT_THROW(server.readLine(Clock::now() + 2s), IoError);
}

// The helpers other layers' tests read with must not swallow bytes beyond
// what they return.
TEST(TestSupport, ReadsStopAtTheirBoundary) {
  auto [a, b] = iotest::socketPair();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  io::Fd pipeRead(fds[0]), pipeWrite(fds[1]);
  struct Case {
    const char* name;
    int writeFd;
    int readFd;
  };
  const Case cases[] = {{"socket", a.get(), b.get()}, {"pipe", pipeWrite.get(), pipeRead.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The writes join to "one\ntwo\r\nthree four", with "two" split between them. The fourth read
    // finds no line feed and returns " four" after its 50 ms.
    ASSERT_TRUE(iotest::writeAll(c.writeFd, "one\ntw"));
    ASSERT_TRUE(iotest::writeAll(c.writeFd, "o\r\nthree four"));
    EXPECT_EQ(iotest::readUntil(c.readFd, "\n", 1s), "one\n");
    EXPECT_EQ(iotest::readUntil(c.readFd, "\r\n", 1s), "two\r\n");
    EXPECT_EQ(iotest::readExactly(c.readFd, 5, 1s), "three");
    EXPECT_EQ(iotest::readUntil(c.readFd, "\n", 50ms), " four");
    EXPECT_EQ(iotest::readAvailable(c.readFd, 20ms), "");
  }
  a.reset();
  // An empty string means closed without further bytes; nullopt means still open, as the pipe is
  // while pipeWrite lives.
  EXPECT_EQ(iotest::readUntilClosed(b.get(), 1s), "");
  EXPECT_EQ(iotest::readUntilClosed(pipeRead.get(), 50ms), std::nullopt);
}

}  // namespace
