#include "io/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/drainer.h"
#include "io/std_streams.h"
#include "tests/io/socket_support.h"
#include "tests/io/test_support.h"

namespace {

using namespace std::chrono_literals;
using io::Buffering;
using io::Clock;
using io::IoError;
using io::LineStatus;
using io::TextStream;

// A stream over one end of a socket pair; the test plays the peer on the
// other end.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { open(Buffering::Block); }
  void open(Buffering b) {
    auto [ours, theirs] = iotest::socketPair();
    theirs_ = std::move(theirs);
    stream_ = std::make_unique<TextStream>(std::move(ours), b);
  }
  std::string received(std::chrono::milliseconds quiet = 50ms) {
    return iotest::readAvailable(theirs_.get(), quiet);
  }
  void send(std::string_view data) { ASSERT_TRUE(iotest::writeAll(theirs_.get(), data)); }
  // Writes `chunks` from another thread, pausing between them, so that the
  // stream sees them as separate arrivals.
  std::thread sendLater(std::vector<std::string> chunks, std::chrono::milliseconds pause) {
    return std::thread([fd = theirs_.get(), chunks = std::move(chunks), pause] {
      for (const auto& c : chunks) {
        std::this_thread::sleep_for(pause);
        iotest::writeAll(fd, c);
      }
    });
  }

  io::Fd theirs_;
  std::unique_ptr<TextStream> stream_;
};

std::pair<io::Fd, io::Fd> packetPair() {
  auto [a, b] = iotest::packetSocketPair();
  EXPECT_GE(a, 0);
  return {io::Fd(a), io::Fd(b)};
}

using iotest::packets;

std::chrono::milliseconds since(Clock::time_point start) {
  // The cast truncates: 59.9 ms counts as 59 and fails a check for at least 60 ms.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// --- Output buffering -------------------------------------------------------

TEST_F(StreamTest, BlockModeHoldsOutputUntilFlush) {
  // A line feed has no effect on sending in block mode. put and write share one buffer, which
  // keeps their output in order.
  stream_->write("first line\n");
  stream_->put('x');
  EXPECT_EQ(received(), "");
  stream_->flush();
  EXPECT_EQ(received(), "first line\nx");
}

TEST_F(StreamTest, BlockModeWritesOutOnceTheBufferIsLarge) {
  // One byte short of the threshold stays buffered; the put below brings the buffer to exactly
  // kFlushThreshold, which is enough to send without a flush.
  std::string big(io::kFlushThreshold - 1, 'a');
  stream_->write(big);
  EXPECT_EQ(received(), "");
  stream_->put('b');
  EXPECT_EQ(received(), big + "b");
}

TEST_F(StreamTest, LineModeWritesOutAtTheEndOfAWriteWithALineFeed) {
  open(Buffering::Line);
  // Neither piece has a line feed, so both wait and leave together with the "ial" of the next
  // write.
  stream_->write("par");
  stream_->put('t');
  EXPECT_EQ(received(), "");
  // Everything buffered goes, including what follows the line feed.
  stream_->write("ial\nrest");
  EXPECT_EQ(received(), "partial\nrest");
  stream_->put('\n');
  EXPECT_EQ(received(), "\n");
}

TEST(StreamSyscalls, OneSendPerFlushWhateverTheLinesAndCharacters) {
  auto [ours, theirs] = packetPair();
  TextStream s(std::move(ours), Buffering::Line);
  // Three line feeds within one write cost one send, not three.
  s.write("a\nb\nc\n");
  EXPECT_EQ(packets(theirs.get()), std::vector<std::string>{"a\nb\nc\n"});
  s.put('x');
  s.put('y');
  s.put('\n');
  EXPECT_EQ(packets(theirs.get()), std::vector<std::string>{"xy\n"});
  s.setBuffering(Buffering::Block);
  // These writes add up to 500 bytes, which must stay below the flush threshold for the single
  // packet expected here.
  for (int i = 0; i < 100; ++i) s.write("line\n");
  s.flush();
  EXPECT_EQ(packets(theirs.get()), std::vector<std::string>{[] {
              std::string all;
              for (int i = 0; i < 100; ++i) all += "line\n";
              return all;
            }()});
}

TEST_F(StreamTest, SwitchingToLineBufferingShowsWhatIsBuffered) {
  stream_->write("ready\n");
  EXPECT_EQ(received(), "");
  // The switch itself has to send: "ready" already ended its line, and no later line feed may ever
  // come to push it out.
  stream_->setBuffering(Buffering::Line);
  EXPECT_EQ(received(), "ready\n");
  EXPECT_EQ(stream_->buffering(), Buffering::Line);
}

TEST_F(StreamTest, CloseAndDestructorFlushAndCloseTheDescriptor) {
  stream_->write("bye");
  stream_->close();
  // readUntilClosed has a value only when end of input arrived, so this one check covers both the
  // flush and the closing of the descriptor.
  EXPECT_EQ(iotest::readUntilClosed(theirs_.get(), 1s), "bye");

  open(Buffering::Block);
  stream_->write("gone");
  stream_.reset();
  EXPECT_EQ(iotest::readUntilClosed(theirs_.get(), 1s), "gone");
}

// --- Reading lines ------------------------------------------------------------

TEST_F(StreamTest, ReadLineSplitsAndEndsLines) {
  struct Case {
    const char* name;
    std::string input;
    // Closes the peer once the input is sent; reads past the listed lines must then throw.
    bool closeAfter;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"line feed dropped", "abc\n", false, {"abc"}},
      {"carriage return kept", "abc\r\n", false, {"abc\r"}},
      {"empty line", "\n", false, {""}},
      {"two lines in one packet", "one\ntwo\n", false, {"one", "two"}},
      {"end of input ends the last line", "one\ntail", true, {"one", "tail"}},
      {"end of input before any character", "", true, {}},
      {"end of input right after a line feed", "x\n", true, {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(Buffering::Block);
    send(c.input);
    // Bytes already sent stay readable after the close, so the stream meets them first and the end
    // of input second.
    if (c.closeAfter) theirs_.reset();
    for (const auto& want : c.lines) {
      auto r = stream_->readLine(Clock::now() + 2s);
      EXPECT_EQ(r.status, LineStatus::Ok);
      EXPECT_EQ(r.line, want);
    }
    if (c.closeAfter) {
      // End of input with no characters pending is an IoError, not a LineStatus, and it is
      // lasting: asking again gives the same answer.
      EXPECT_THROW(stream_->readLine(Clock::now() + 2s), IoError);
      EXPECT_THROW(stream_->readLine(), IoError);  // and again, without waiting
    }
  }
}

TEST_F(StreamTest, ReadLineJoinsALineSplitOverSeveralPackets) {
  // The pieces arrive at about 20, 40 and 60 ms. Only the last one completes a line.
  auto writer = sendLater({"Pl", "ay", "er\nnext"}, 20ms);
  auto first = stream_->readLine(Clock::now() + 5s);
  // What is left is "next" without a line feed, and the peer stays open, so this read can only
  // time out.
  auto second = stream_->readLine(Clock::now() + 200ms);
  writer.join();
  EXPECT_EQ(first.status, LineStatus::Ok);
  EXPECT_EQ(first.line, "Player");
  EXPECT_EQ(second.status, LineStatus::TimedOut);
}

TEST_F(StreamTest, ReadLineBoundsTheLineLength) {
  struct Case {
    const char* name;
    std::string input;
    LineStatus status;
    std::size_t length;
  };
  // The limit counts characters without the line feed: kMaxLineBytes of them plus the feed are
  // accepted, and one more is refused although no feed ever comes. A refused line is returned
  // empty, hence the length 0.
  const Case cases[] = {
      {"longest accepted line", std::string(io::kMaxLineBytes, 'x') + "\n", LineStatus::Ok,
       io::kMaxLineBytes},
      {"one character more", std::string(io::kMaxLineBytes + 1, 'x'), LineStatus::TooLong, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(Buffering::Block);
    // The line is larger than the socket buffer: send it in small pieces while
    // the reader waits without a deadline. Ending the output afterwards bounds
    // that wait should a piece fail to go out.
    std::thread writer([fd = theirs_.get(), &c] {
      // substr shortens the last piece where fewer than 1000 bytes remain. The case is captured by
      // reference, so the thread must be joined before the loop moves on.
      for (std::size_t at = 0; at < c.input.size(); at += 1000)
        iotest::writeAll(fd, std::string_view(c.input).substr(at, 1000));
      ::shutdown(fd, SHUT_WR);
    });
    auto r = stream_->readLine();
    writer.join();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.line.size(), c.length);
  }
}

TEST_F(StreamTest, ReadLineTimesOutWithoutALineFeed) {
  send("no line feed");
  auto start = Clock::now();
  // The deadline is built from `start` itself, so an elapsed time under 60 ms can only mean that
  // the call gave up early.
  auto r = stream_->readLine(start + 60ms);
  EXPECT_EQ(r.status, LineStatus::TimedOut);
  EXPECT_GE(since(start), 60ms);
  EXPECT_LT(since(start), 1s);
}

TEST_F(StreamTest, ReadLineWithAPassedDeadlineStillTakesAWaitingLine) {
  send("ready\n");
  // A passed deadline rules out waiting, not reading: the line is already in the socket.
  auto r = stream_->readLine(Clock::now() - 1s);
  EXPECT_EQ(r.status, LineStatus::Ok);
  EXPECT_EQ(r.line, "ready");
}

// --- Waiting for input ----------------------------------------------------------

TEST_F(StreamTest, WaitForInputLooksAtTheBufferAndTheSocket) {
  // A wait of 0 only looks and returns at once.
  EXPECT_FALSE(stream_->waitForInput(0));
  auto start = Clock::now();
  EXPECT_FALSE(stream_->waitForInput(50));
  EXPECT_GE(since(start), 50ms);

  send("a\nb\n");
  EXPECT_TRUE(stream_->waitForInput(0));
  EXPECT_EQ(stream_->readLine().line, "a");
  // "b" now waits in the stream's buffer, not in the socket.
  EXPECT_TRUE(stream_->waitForInput(0));
  EXPECT_EQ(stream_->readLine().line, "b");
  EXPECT_FALSE(stream_->waitForInput(0));
}

TEST_F(StreamTest, WaitForInputWakesWhenInputArrives) {
  // The line comes after about 30 ms. The 2 s bound below tells waking on arrival from sleeping
  // through the full 5 s.
  auto writer = sendLater({"late\n"}, 30ms);
  auto start = Clock::now();
  EXPECT_TRUE(stream_->waitForInput(5000));
  EXPECT_LT(since(start), 2s);
  writer.join();
}

TEST_F(StreamTest, WaitForInputCountsAClosedPeerAsInput) {
  theirs_.reset();
  // A closed peer counts as input because readLine would not block, even though it answers by
  // throwing. That stays true after the throw, as the last check shows.
  EXPECT_TRUE(stream_->waitForInput(0));
  EXPECT_THROW(stream_->readLine(), IoError);
  EXPECT_TRUE(stream_->waitForInput(0));
}

TEST_F(StreamTest, WaitForInputRejectsANegativeWait) {
  // With a line waiting, the call could answer true without looking at its argument; it must
  // refuse -1 all the same.
  send("buffered\n");
  EXPECT_THROW(stream_->waitForInput(-1), IoError);
}

// --- Failures -----------------------------------------------------------------

TEST_F(StreamTest, StalledPeerBreaksTheStreamAtTheNextWriteAfterTheStallLimit) {
  stream_->setStallLimit(100ms);
  auto start = Clock::now();
  // The peer never reads: the write returns at once with the rest kept.
  stream_->write(std::string(8 << 20, 'z'));
  stream_->flush();
  EXPECT_LT(since(start), 100ms);
  EXPECT_GT(stream_->queuedBytes(), 0u);
  EXPECT_FALSE(stream_->isBroken());
  std::this_thread::sleep_for(150ms);  // the stall limit itself is under test
  EXPECT_THROW(stream_->put('x'), IoError);
  EXPECT_TRUE(stream_->isBroken());
  EXPECT_TRUE(stream_->isClosed());
  EXPECT_EQ(stream_->fd(), -1);
  EXPECT_EQ(stream_->queuedBytes(), 0u);
  // The descriptor is closed: the peer drains what got through, then sees
  // the end.
  EXPECT_TRUE(iotest::readUntilClosed(theirs_.get(), 5s).has_value());

  start = Clock::now();
  EXPECT_THROW(stream_->write("x"), IoError);
  EXPECT_THROW(stream_->put('\n'), IoError);
  EXPECT_THROW(stream_->flush(), IoError);
  EXPECT_THROW(stream_->readLine(Clock::now() + 1s), IoError);
  EXPECT_THROW(stream_->waitForInput(1000), IoError);
  EXPECT_NO_THROW(stream_->close());
  EXPECT_NO_THROW(stream_->close());
  EXPECT_LT(since(start), 500ms);
}

TEST_F(StreamTest, WriteToAClosedPeerFailsWithoutSigpipe) {
  // The default action would end the test binary if the stream let the
  // signal through.
  auto old = ::signal(SIGPIPE, SIG_DFL);
  // Line mode makes the write go out within the call and so meet the closed peer; in block mode it
  // would only fill the buffer.
  open(Buffering::Line);
  theirs_.reset();
  EXPECT_THROW(stream_->write("hello\n"), IoError);
  EXPECT_TRUE(stream_->isBroken());
  EXPECT_THROW(stream_->write("again\n"), IoError);
  ::signal(SIGPIPE, old);
}

TEST_F(StreamTest, CloseReportsAFailedFinalFlushOnce) {
  // This only fills the buffer, so the failure can first show when close flushes.
  stream_->write("never read");
  theirs_.reset();
  EXPECT_THROW(stream_->close(), IoError);
  // The descriptor is released although close threw, and the lost text is not tried again, so the
  // second close has nothing to report.
  EXPECT_TRUE(stream_->isClosed());
  EXPECT_EQ(stream_->fd(), -1);
  EXPECT_NO_THROW(stream_->close());
}

// Using a stream after close() is a fault of the program, not of a client:
// it aborts instead of passing for a failed connection.
TEST_F(StreamTest, EveryOperationOnAClosedStreamIsAnInternalFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  send("unread\n");
  stream_->close();
  EXPECT_TRUE(stream_->isClosed());
  EXPECT_FALSE(stream_->isBroken());
  EXPECT_EQ(stream_->fd(), -1);
  const std::string fault = "stream used after close";
  EXPECT_DEATH(stream_->write("x"), fault);
  EXPECT_DEATH(stream_->put('x'), fault);
  EXPECT_DEATH(stream_->writeLine("x"), fault);
  EXPECT_DEATH(stream_->writeShared(io::shareText("x\n")), fault);
  EXPECT_DEATH(stream_->flush(), fault);
  EXPECT_DEATH(stream_->readLine(), fault);
  EXPECT_DEATH(stream_->waitForInput(0), fault);
  EXPECT_NO_THROW(stream_->close());
  EXPECT_NO_THROW(stream_->setBuffering(Buffering::Line));
}

// --- Kept output ----------------------------------------------------------------

// A stream whose socket takes little at a time, so that a large line is
// partly kept; the test plays the peer.
class KeptOutputTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    int small = 4096;
    ASSERT_EQ(::setsockopt(stream_->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(::setsockopt(theirs_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  }
  // A line far larger than the socket takes at once.
  static std::string bigLine(char fill = 'k') {
    std::string line(1 << 20, fill);
    line.back() = '\n';
    return line;
  }
};

TEST_F(KeptOutputTest, AWriteNeverWaitsAndTheRestGoesAtLaterFlushes) {
  const std::string line = bigLine();
  auto start = Clock::now();
  stream_->writeLine("first");
  stream_->writeShared(io::shareText(line));
  stream_->flush();
  EXPECT_LT(since(start), 500ms);
  ASSERT_GT(stream_->queuedBytes(), 0u);

  std::string got;
  const auto deadline = Clock::now() + 10s;
  while (stream_->queuedBytes() > 0 && Clock::now() < deadline) {
    got += iotest::readAvailable(theirs_.get(), 5ms);
    stream_->flush();
  }
  got += iotest::readAvailable(theirs_.get(), 20ms);
  EXPECT_EQ(stream_->queuedBytes(), 0u);
  EXPECT_EQ(got, "first\n" + line);
}

// The peer reads everything before it replies: the reply can only come if
// the stream sends its kept output while it waits.
TEST_F(KeptOutputTest, KeptOutputIsSentWhileWaitingForTheReply) {
  const std::string line = bigLine();
  stream_->writeShared(io::shareText(line));
  stream_->flush();
  ASSERT_GT(stream_->queuedBytes(), 0u);
  std::string got;
  std::thread peer([&] {
    got = iotest::readExactly(theirs_.get(), line.size(), 10s);
    iotest::writeAll(theirs_.get(), "1 Move N\n");
  });
  auto reply = stream_->readLine(Clock::now() + 10s);
  peer.join();
  EXPECT_EQ(reply.status, LineStatus::Ok);
  EXPECT_EQ(reply.line, "1 Move N");
  EXPECT_EQ(got, line);
  EXPECT_EQ(stream_->queuedBytes(), 0u);
}

// Output that does not move for the stall limit ends a wait for the peer at
// the limit, whatever the wait's own deadline.
TEST_F(KeptOutputTest, StalledOutputEndsEveryWaitAtTheStallLimit) {
  struct Case {
    const char* name;
    std::function<void(TextStream&)> wait;
  };
  const Case cases[] = {
      {"waitForInput", [](TextStream& s) { s.waitForInput(10000); }},
      {"readLine with a deadline", [](TextStream& s) { s.readLine(Clock::now() + 10s); }},
      {"readLine without a deadline", [](TextStream& s) { s.readLine(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    stream_->setStallLimit(100ms);
    stream_->writeShared(io::shareText(bigLine()));
    stream_->flush();
    auto start = Clock::now();
    EXPECT_THROW(c.wait(*stream_), IoError);
    EXPECT_GE(since(start), 90ms);
    EXPECT_LT(since(start), 3s);
    EXPECT_TRUE(stream_->isBroken());
    EXPECT_TRUE(iotest::readUntilClosed(theirs_.get(), 5s).has_value());
  }
}

TEST_F(KeptOutputTest, OutputKeptPastTheLimitBreaksTheStream) {
  stream_->setKeptLimit(64 << 10);
  stream_->writeLine(std::string(32 << 10, 'a'));
  stream_->flush();
  EXPECT_FALSE(stream_->isBroken());
  EXPECT_THROW(stream_->writeShared(io::shareText(bigLine())), IoError);
  EXPECT_THROW(stream_->flush(), IoError);
  EXPECT_TRUE(stream_->isBroken());
  EXPECT_EQ(stream_->fd(), -1);
}

// A long shared line is held by reference while it is kept, and let go once
// sent; a short one is copied, its reference would cost more than its bytes.
TEST_F(KeptOutputTest, KeptSharedLineIsReferencedNotCopied) {
  const io::SharedText line = io::shareText(bigLine());
  const io::SharedText shortLine = io::shareText("[(1,(2,1))]\n");
  stream_->writeShared(line);
  stream_->writeShared(shortLine);
  stream_->writeShared(line);
  stream_->flush();
  ASSERT_GT(stream_->queuedBytes(), 0u);
  EXPECT_EQ(line.use_count(), 3);
  EXPECT_EQ(shortLine.use_count(), 1);
  const std::string all = *line + *shortLine + *line;
  std::string got;
  std::thread peer([&] { got = iotest::readExactly(theirs_.get(), all.size(), 10s); });
  EXPECT_FALSE(stream_->waitForInput(0));
  const auto deadline = Clock::now() + 10s;
  while (stream_->queuedBytes() > 0 && Clock::now() < deadline) stream_->waitForInput(10);
  peer.join();
  EXPECT_EQ(got, all);
  EXPECT_EQ(line.use_count(), 1);
}

// Closing (or dropping) a stream with output kept hands the rest to the
// background: a slow reader still gets every byte, then the end.
TEST_F(KeptOutputTest, ClosedWithOutputKeptTheRestDrainsInTheBackground) {
  struct Case {
    const char* name;
    bool destroy;
  };
  for (const Case c : {Case{"close", false}, Case{"destructor", true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string line = bigLine(c.destroy ? 'd' : 'c');
    stream_->write("last lines\n");
    stream_->writeShared(io::shareText(line));
    auto start = Clock::now();
    if (c.destroy) {
      stream_.reset();
    } else {
      stream_->close();
      EXPECT_TRUE(stream_->isClosed());
      EXPECT_FALSE(stream_->isBroken());
    }
    EXPECT_LT(since(start), 500ms);
    EXPECT_EQ(iotest::readUntilClosed(theirs_.get(), 10s),
              std::optional<std::string>("last lines\n" + line));
  }
}

// A reader that takes nothing after the close is released after the stall
// limit, with the rest unsent.
TEST_F(KeptOutputTest, BackgroundDrainReleasesAStalledReader) {
  stream_->setStallLimit(100ms);
  const std::string line = bigLine();
  stream_->writeShared(io::shareText(line));
  stream_->close();
  pollfd p{theirs_.get(), POLLRDHUP, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the drainer did not release the socket";
  auto got = iotest::readUntilClosed(theirs_.get(), 5s);
  ASSERT_TRUE(got.has_value());
  EXPECT_LT(got->size(), line.size());
  EXPECT_EQ(*got, line.substr(0, got->size()));
  const auto deadline = Clock::now() + 5s;
  while (io::Drainer::instance().pending() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(io::Drainer::instance().pending(), 0u);
}

// A player's turn leaves in one send: the report line queued at the end of
// the last turn and this turn's package line, however long the line.
TEST(StreamSyscalls, SharedLineAndOwnLineLeaveInOneSendPastTheFlushThreshold) {
  auto [ours, theirs] = packetPair();
  TextStream s(std::move(ours), Buffering::Block);
  std::string report(io::kFlushThreshold + 5000, 'r');
  report.back() = '\n';
  s.writeShared(io::shareText(report));
  s.writeLine(std::string(io::kFlushThreshold + 10, 'p'));
  EXPECT_EQ(packets(theirs.get()).size(), 1u);
  s.writeShared(io::shareText(report));
  s.writeLine("7 3 1 12");
  s.flush();
  EXPECT_EQ(packets(theirs.get()), std::vector<std::string>{report + "7 3 1 12\n"});
}

// --- Other descriptors ------------------------------------------------------------

class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/text_stream_test_XXXXXX";
    // mkstemp creates the file and replaces the X's in `name` in place, so the tests can open the
    // path without O_CREAT.
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override { ::unlink(path_.c_str()); }
  std::string path_;
};

TEST_F(TempFile, WritesAndReadsAFileWithoutMakingItNonBlocking) {
  {
    io::Fd fd(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    TextStream out(std::move(fd), Buffering::Line);
    EXPECT_EQ(::fcntl(out.fd(), F_GETFL) & O_NONBLOCK, 0);
    out.write("# a log line\n");
    // This has no line feed, so it stays buffered until the close below writes it out.
    out.write("last");
    out.close();
  }
  TextStream in(io::Fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)));
  // poll reports a regular file as readable at any time, so no wait is involved.
  EXPECT_TRUE(in.waitForInput(0));
  EXPECT_EQ(in.readLine(Clock::now() + 1s).line, "# a log line");
  // End of file ends an unfinished last line, and the next read throws, just as when a socket's
  // peer closes.
  EXPECT_EQ(in.readLine().line, "last");
  EXPECT_THROW(in.readLine(), IoError);
}

// A block-buffered log file counts shared lines towards its threshold:
// nothing else would ever write them out before the close.
TEST_F(TempFile, SharedLinesInABlockBufferedFileGoOutAtTheThreshold) {
  io::Fd fd(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  TextStream out(std::move(fd), Buffering::Block);
  std::string line(io::kFlushThreshold / 2, 'l');
  line.back() = '\n';
  auto fileSize = [&] {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 ? st.st_size : -1;
  };
  out.writeShared(io::shareText(line));
  EXPECT_EQ(fileSize(), 0);
  out.writeShared(io::shareText(line));
  EXPECT_EQ(fileSize(), static_cast<off_t>(2 * line.size()));
  out.close();
}

TEST(BorrowedStream, CloseFlushesButLeavesTheDescriptorOpen) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  io::Fd readEnd(fds[0]), writeEnd(fds[1]);
  {
    TextStream s = TextStream::borrowed(writeEnd.get(), Buffering::Block);
    s.write("kept open\n");
    s.close();
    EXPECT_TRUE(s.isClosed());
  }
  EXPECT_GE(::fcntl(writeEnd.get(), F_GETFD), 0);
  EXPECT_EQ(iotest::readAvailable(readEnd.get(), 50ms), "kept open\n");
}

TEST(StandardStreams, OneStandardOutputStreamForTheProcess) {
  std::shared_ptr<TextStream> seen[4];
  std::vector<std::thread> threads;
  // Four threads race for the first call and must all get the same object. Each stores into its
  // own slot, so the slots need no lock; the joins make them readable afterwards.
  for (auto& s : seen) threads.emplace_back([&s] { s = io::standardOutput(); });
  for (auto& t : threads) t.join();
  for (auto& s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(seen[0]->fd(), STDOUT_FILENO);
  EXPECT_EQ(seen[0]->buffering(), ::isatty(STDOUT_FILENO) ? Buffering::Line : Buffering::Block);
}

TEST(StandardStreams, ReportErrorWritesTheLineInOneCall) {
  auto [ours, theirs] = packetPair();
  // Standard error is pointed at the packet socket so that each write to it arrives as one packet.
  // The saved copy puts the real one back before anything is checked.
  int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(ours.get(), STDERR_FILENO);
  io::reportError("listener: accept failed");
  // An empty message still gives a line of its own, a bare line feed.
  io::reportError("");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(packets(theirs.get()), (std::vector<std::string>{"listener: accept failed\n", "\n"}));
}

}  // namespace
