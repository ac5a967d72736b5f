/*
 * Tests how greeting lines are read and printed, and how the participant list is split and
 * refreshed. The greeting tests are tables: each line goes through readGreeting, and each text
 * from showsGreeting is read back to the same value. The list tests build participants from
 * fixture robots and observers and compare the very handles they put in, so both membership and
 * order are checked. Refresh changes its list in place, so each split is taken after the refresh
 * it checks.
 */
#include "engine/participant.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/general/greeting_text.h"
#include "tests/engine/fixtures.h"

namespace engine {
namespace {

using fixtures::makeObserver;
using fixtures::makeRobot;

TEST(ReadGreeting, FirstLines) {
  struct Case {
    std::string line;
    std::optional<Greeting> greeting;
  };
  // Text after a complete greeting is ignored ("Player 7"), but the word must end there ("Players"
  // fails) and its case must match. Parentheses may wrap the whole or one number, and must be
  // closed. Numbers wrap to 32 bits: 4294967297 is 2^32 + 1 and reads as 1.
  const Case cases[] = {
      {"Player", Player{}},
      {"  Observer", Observer{}},
      {"(Player)", Player{}},
      {"StartAt 3 4", StartAt{3, 4}},
      {"StartAt(3)(4)", StartAt{3, 4}},
      {"((StartAt 3 4))", StartAt{3, 4}},
      {"StartAt -1 2", StartAt{-1, 2}},
      {"StartAt (-1) (-2)", StartAt{-1, -2}},
      {"StartAt 0x10 4294967297", StartAt{16, 1}},
      {"Player 7", Player{}},
      {"Observer\r", Observer{}},
      {"player", std::nullopt},
      {"Players", std::nullopt},
      {"StartAt 3", std::nullopt},
      {"StartAt 3 x", std::nullopt},
      {"(StartAt 3 4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(readGreeting(c.line), c.greeting);
  }
}

TEST(ShowsGreeting, TextFormsReadBack) {
  struct Case {
    Greeting greeting;
    int prec;
    std::string text;
  };
  // At precedence 11 a greeting with arguments gets parentheses, while a bare word never needs
  // them. A negative argument has its own parentheses even when the whole stands at 0.
  const Case cases[] = {
      {Player{}, 0, "Player"},
      {Observer{}, 11, "Observer"},
      {StartAt{3, -4}, 0, "StartAt 3 (-4)"},
      {StartAt{3, 4}, 11, "(StartAt 3 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    showsGreeting(out, c.prec, c.greeting);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(readGreeting(out), c.greeting);
  }
  // List elements stand at precedence 0: no parentheses around a StartAt.
  std::string list;
  showsGreetingList(list, {Player{}, StartAt{-1, 2}, Observer{}});
  EXPECT_EQ(list, "[Player,StartAt (-1) 2,Observer]");
  list.clear();
  showsGreetingList(list, {});
  EXPECT_EQ(list, "[]");
}

TEST(SplitParticipants, PlayersAndObserversInListOrder) {
  auto [noRobots, noObservers] = splitParticipants({});
  EXPECT_TRUE(noRobots.empty());
  EXPECT_TRUE(noObservers.empty());

  auto o1 = makeObserver(), o2 = makeObserver();
  auto p1 = makeRobot(1);
  // Observers on both sides of the player show that each result keeps the input order.
  auto [robots, observers] = splitParticipants(
      {ObserverJoined{o1.connection}, PlayerJoined{p1.robot}, ObserverJoined{o2.connection}});
  EXPECT_EQ(robots, (std::vector<RobotPtr>{p1.robot}));
  EXPECT_EQ(observers, (std::vector<ConnectionPtr>{o1.connection, o2.connection}));

  auto [none, onlyObservers] = splitParticipants({ObserverJoined{o2.connection}});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(onlyObservers.size(), 1u);
}

TEST(RefreshParticipants, LivingPlayersThenOpenObservers) {
  auto o5 = makeObserver(), o6 = makeObserver(), o7 = makeObserver();
  auto p1 = makeRobot(1), p2 = makeRobot(2), p3 = makeRobot(3);
  // The kinds are interleaved and robot 3 stands before robot 2, so sorting by uid would give a
  // different result from keeping list order.
  std::vector<Participant> ps = {ObserverJoined{o5.connection}, PlayerJoined{p1.robot},
                                 ObserverJoined{o6.connection}, PlayerJoined{p3.robot},
                                 PlayerJoined{p2.robot},        ObserverJoined{o7.connection}};
  // True although nobody left: moving the players to the front counts as a change.
  EXPECT_TRUE(refreshParticipants(ps));
  auto [robots, observers] = splitParticipants(ps);
  ASSERT_EQ(ps.size(), 6u);
  // Every player now stands before every observer.
  EXPECT_TRUE(std::holds_alternative<PlayerJoined>(ps[2]));
  EXPECT_TRUE(std::holds_alternative<ObserverJoined>(ps[3]));
  EXPECT_EQ(robots, (std::vector<RobotPtr>{p1.robot, p3.robot, p2.robot}));
  EXPECT_EQ(observers, (std::vector<ConnectionPtr>{o5.connection, o6.connection, o7.connection}));

  // Nobody left and everyone stands in place: the list is the same.
  EXPECT_FALSE(refreshParticipants(ps));
  EXPECT_EQ(ps.size(), 6u);

  // One of each kind goes, so 6 entries become 4 and the rest keep their order.
  killRobot(*p3.robot, "Bid 0");
  closeConnection(*o5.connection);
  EXPECT_TRUE(refreshParticipants(ps));
  auto [left, watching] = splitParticipants(ps);
  EXPECT_EQ(ps.size(), 4u);
  EXPECT_EQ(left, (std::vector<RobotPtr>{p1.robot, p2.robot}));
  EXPECT_EQ(watching, (std::vector<ConnectionPtr>{o6.connection, o7.connection}));

  // Only the last observer closes: nothing moves, but the list is shorter.
  closeConnection(*o7.connection);
  EXPECT_TRUE(refreshParticipants(ps));
  EXPECT_EQ(ps.size(), 3u);
}

}  // namespace
}  // namespace engine
