// Admission of participants into a game, and the games of a fixed number of
// participants: gathered from a channel, admitted, then played to their end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "engine/participant.h"
#include "engine/robot.h"
#include "io/text_stream.h"
#include "model/board.h"
#include "model/config.h"
#include "model/event.h"
#include "model/package.h"
#include "server/listener.h"

namespace server {

// Sends a new participant its admission lines. A player gets the map text,
// "<uid> <capacity> <money>" and the spawn line of every player now in the
// game, then one flush; a failed write kills it with "won't listen", a
// failed flush with "<connection was closed>". An observer gets the map text
// and the destinations line of the configured `packs`; a failed send closes
// it. The participant must already stand in `game.participants`. Runs in
// the thread that owns the game.
void welcomeClient(engine::Game& game, const model::EntryList& packs,
                   const engine::Participant& participant);
// welcomeClient for each newcomer, in order, all standing in
// `game.participants` already. The lines they receive alike (the map text,
// the spawn line, the destinations line) are built once and shared; what is
// sent is not kept by the connections once the sockets took it.
void welcomeClients(engine::Game& game, const model::EntryList& packs,
                    const std::vector<engine::Participant>& newcomers);

// One (uid, [Spawned at its current square]) pair per robot, in order.
std::vector<std::pair<std::int32_t, std::vector<model::Event>>> spawnEvents(
    const std::vector<engine::RobotPtr>& robots);

// Waits for the next participant on the channel and writes its join line
// ("# a player joined. uid = N" or "# an observer joined.") to `log`. A
// failing log write propagates.
engine::Participant getClient(JoinChannel& channel, io::TextStream& log);

// Takes `n` participants one after the other (none when n <= 0), writing a
// join line for each to `log`, creates the game with them in join order and
// admits each. The game keeps `log` as its log stream.
std::unique_ptr<engine::Game> gatherAndStart(std::int32_t n, JoinChannel& channel,
                                             std::shared_ptr<io::TextStream> log,
                                             const model::Board& board,
                                             const model::EntryList& packs,
                                             model::Verbosity verbosity,
                                             std::optional<std::int32_t> timeout);

// The one-game mode: "# ready for game (N players)" on standard output, which
// then becomes line buffered; gathers the game with standard output as its
// log and plays it to its end, which closes standard output. Main thread.
void oneGame(std::int32_t n, JoinChannel& channel, const model::Board& board,
             const model::EntryList& packs, model::Verbosity verbosity,
             std::optional<std::int32_t> timeout);
// The same with the board, the packages, the verbosity and the reply
// time-out taken from `config`.
void oneGame(std::int32_t n, JoinChannel& channel, const model::Config& config);

// Plays turns until, after a turn, no player is left (at least one turn),
// then closes the game's log stream.
void runGame(engine::Game& game);
void gameLoop(engine::Game& game);

// Runs `action`, then `done`, until `done` gives true; the action runs at
// least once.
template <class Action, class Test>
void repeatUntil(Action action, Test done) {
  do {
    action();
  } while (!done());
}

}  // namespace server
