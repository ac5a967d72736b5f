#include "engine/connection.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/fixtures.h"

namespace engine {
namespace {

using fixtures::makeObserver;

TEST(SendLine, EachLineArrivesAtOnceWithOneLineFeedAdded) {
  struct Case {
    std::string text;
    std::string received;
  };
  const Case cases[] = {
      {"[(1,(2,3))]", "[(1,(2,3))]\n"},
      {"", "\n"},
      // A text with line feeds of its own (the map text) goes unchanged.
      {"3 2\n..#\n~.@", "3 2\n..#\n~.@\n"},
  };
  auto obs = makeObserver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sendLine(*obs.connection, c.text);
    // No flush: line buffering sends the line when its line feed is written.
    EXPECT_EQ(obs.peer.readLines(1 + std::count(c.text.begin(), c.text.end(), '\n')), c.received);
  }
  EXPECT_TRUE(obs.connection->open);
}

TEST(SendLine, FailureClosesTheConnectionAndGoesNoFurther) {
  auto obs = makeObserver();
  obs.peer.close();
  EXPECT_NO_THROW(sendLine(*obs.connection, "[]"));
  EXPECT_FALSE(obs.connection->open);
  EXPECT_TRUE(obs.connection->handle->isClosed());
  // Later sends in the same turn fail on the closed stream, quietly.
  EXPECT_NO_THROW(sendLine(*obs.connection, "[]"));
  EXPECT_NO_THROW(sendText(*obs.connection, "x"));
  EXPECT_FALSE(obs.connection->open);
}

TEST(SendValue, TextFormWithAndWithoutALineFeed) {
  const auto position = [](std::string& out, model::Position p) { model::showsPosition(out, p); };
  auto obs = makeObserver();
  sendValue(position, *obs.connection, model::Position{2, -3});
  sendValueLine(position, *obs.connection, model::Position{1, 1});
  EXPECT_EQ(obs.peer.readLines(1), "(2,-3)(1,1)\n");
  EXPECT_EQ(obs.peer.readAvailable(), "");
  obs.peer.close();
  EXPECT_NO_THROW(sendValueLine(position, *obs.connection, model::Position{1, 1}));
  EXPECT_FALSE(obs.connection->open);
}

TEST(CloseConnection, FlushesWhatIsBufferedThenEnds) {
  auto obs = makeObserver();
  sendText(*obs.connection, "no line feed yet");
  EXPECT_EQ(obs.peer.readAvailable(), "");
  closeConnection(*obs.connection);
  EXPECT_FALSE(obs.connection->open);
  EXPECT_EQ(obs.peer.readUntilClosed(), "no line feed yet");
  EXPECT_TRUE(obs.peer.sawEof());
  // Closing again, and sending on the closed connection, raise nothing.
  EXPECT_NO_THROW(closeConnection(*obs.connection));
  EXPECT_NO_THROW(sendLine(*obs.connection, "late"));
  EXPECT_FALSE(obs.connection->open);
}

TEST(CloseConnection, VanishedPeerRaisesNothing) {
  auto obs = makeObserver();
  sendText(*obs.connection, "pending");
  obs.peer.close();
  EXPECT_NO_THROW(closeConnection(*obs.connection));
  EXPECT_FALSE(obs.connection->open);
  EXPECT_TRUE(obs.connection->handle->isClosed());
}

}  // namespace
}  // namespace engine
