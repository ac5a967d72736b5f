/*
 * Runs an OutputQueue over a real socket pair and compares what the peer reads with what was
 * appended. One test shrinks the send buffer and mixes appends, sends and small reads until the
 * queue is empty. The other closes the peer first and looks at the error and at the bytes that
 * stay queued.
 */
#include "io/output_queue.h"

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/io/socket_support.h"
#include "tests/io/test_support.h"

namespace {

using namespace std::chrono_literals;
using io::OutputQueue;
using io::SendStatus;

// `shared` picks the append overload: a chunk made by io::shareText, or plain text passed as a
// string_view.
struct Part {
  bool shared;
  std::string text;
};

// Sends cut the queue wherever the socket stops taking: inside a shared
// chunk, inside own text, between pieces. Whatever the cuts and whatever is
// appended between sends, the peer receives every byte once, in order.
TEST(OutputQueue, PartialSendsKeepEveryByteInOrder) {
  const std::string big(300000, 'b');
  const std::string longLine(5000, 'l');
  struct Case {
    const char* name;
    std::vector<Part> parts;
  };
  const std::vector<Case> cases = {
      {"own text only", {{false, big}, {false, "tail\n"}, {false, big}}},
      {"shared chunks only", {{true, big}, {true, longLine}, {true, big}}},
      {"own text cut, then more own text", {{false, big}, {false, "x"}, {true, longLine}}},
      {"shared and own alternating",
       {{false, "first\n"}, {true, big}, {false, "mid\n"}, {true, longLine}, {false, big}}},
      {"short shared lines among long ones", {{true, "[]\n"}, {true, big}, {true, "#1 N\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ours, theirs] = iotest::socketPair();
    int small = 4096;
    // With so small a send buffer a 300000-byte piece cannot leave in one send, so the queue must
    // resume in the middle of it.
    ASSERT_EQ(::setsockopt(ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    OutputQueue q;
    std::string expected;
    std::string got;
    for (const Part& p : c.parts) {
      if (p.shared) {
        q.append(io::shareText(p.text));
      } else {
        q.append(std::string_view(p.text));
      }
      expected += p.text;
      // One send of what the socket takes, and the peer takes a little.
      const std::size_t before = q.size();
      auto out = q.sendTo(ours.get());
      ASSERT_NE(out.status, SendStatus::Failed);
      EXPECT_EQ(q.size(), before - out.sent);
      got += iotest::readAvailable(theirs.get(), 1ms);
      // What has arrived must be a prefix of what was appended: after "first\n", "fir" passes and
      // "irst" fails.
      ASSERT_EQ(expected.compare(0, got.size(), got), 0) << "bytes lost, doubled or reordered";
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Reading between sends makes room in the socket; the deadline turns a stuck queue into a
    // failed check instead of a hang.
    while (!q.empty() && std::chrono::steady_clock::now() < deadline) {
      ASSERT_NE(q.sendTo(ours.get()).status, SendStatus::Failed);
      got += iotest::readAvailable(theirs.get(), 1ms);
    }
    got += iotest::readAvailable(theirs.get(), 20ms);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "bytes lost, doubled or reordered";
  }
}

TEST(OutputQueue, AFailedSendGivesTheErrorAndKeepsTheRest) {
  auto [ours, theirs] = iotest::socketPair();
  // With the peer closed before the send, the kernel refuses all 5 bytes, so they still count in
  // size() until clear().
  theirs.reset();
  OutputQueue q;
  q.append(std::string_view("lost\n"));
  auto out = q.sendTo(ours.get());
  EXPECT_EQ(out.status, SendStatus::Failed);
  EXPECT_EQ(out.error, EPIPE);
  EXPECT_EQ(out.sent, 0u);
  EXPECT_EQ(q.size(), 5u);
  q.clear();
  EXPECT_TRUE(q.empty());
}

}  // namespace
