// A game over socket pairs for the game, moves and turn tests: a board from
// map rows, a log whose bytes the test reads back, players and observers
// whose clients are peers of the test.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game.h"
#include "model/board.h"
#include "model/event.h"
#include "model/package.h"
#include "tests/engine/fixtures.h"

namespace engine::fixtures {

// The board of map rows, top row first (as in a map file).
inline model::Board boardOf(std::initializer_list<std::string_view> rows) {
  auto board = model::makeMap(std::vector<std::string_view>(rows));
  EXPECT_TRUE(board.has_value());
  return board.value_or(model::Board{});
}

inline model::Package pkg(std::int32_t uid, model::Position dest, mpz_class weight = 1) {
  return model::Mk(uid, dest, std::move(weight));
}

inline std::vector<std::int32_t> uidsOf(const std::vector<model::Package>& pkgs) {
  std::vector<std::int32_t> out;
  for (const auto& p : pkgs) out.push_back(p.uid);
  return out;
}

// The full text of a robot's events, oldest first: "[Spawned (1,1),Moved N]".
inline std::string eventsText(const Robot& r) {
  std::string out;
  model::showEvents(out, r.events);
  return out;
}

// A game with its log's client, and the clients of the participants added.
struct Table {
  std::unique_ptr<Game> game;
  Peer logPeer;
  // Deques, so the references handed out stay valid as more are added.
  std::deque<RobotClient> players;
  std::deque<ObserverClient> observers;

  // Appends a player to the participant list.
  RobotClient& addPlayer(std::int32_t uid, model::Position start = {1, 1}, mpz_class fuel = 5000,
                         mpz_class capacity = 50) {
    players.push_back(makeRobot(uid, start, std::move(fuel), std::move(capacity)));
    add(PlayerJoined{players.back().robot});
    return players.back();
  }
  ObserverClient& addObserver() {
    observers.push_back(makeObserver());
    add(ObserverJoined{observers.back().connection});
    return observers.back();
  }
  void add(Participant p) {
    std::vector<Participant> ps = game->participants();
    ps.push_back(std::move(p));
    game->setParticipants(std::move(ps));
  }
  Robot& robot(std::size_t i) { return *players.at(i).robot; }
  // Everything logged since the last call (the log is flushed first).
  std::string log() {
    game->log->flush();
    return logPeer.readAvailable(Ms{0});
  }
};

// A game without participants; the log is block buffered like a file. The
// reply time-out bounds every test that forgets to send a reply.
inline Table makeTable(std::initializer_list<std::string_view> rows,
                       const model::EntryList& entries = {},
                       model::Verbosity verbosity = model::Verbosity::Normal,
                       std::optional<std::int32_t> timeout = 500) {
  auto log = makeClientPair(io::Buffering::Block);
  Table t;
  t.game = newGame(boardOf(rows), entries, verbosity, timeout, {}, log.stream);
  t.logPeer = std::move(log.peer);
  return t;
}

}  // namespace engine::fixtures
