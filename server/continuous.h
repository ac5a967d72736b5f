// The continuous mode: one game that never ends and admits newcomers
// between turns, putting the configured packages back on cleared squares.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <gmpxx.h>

#include "engine/game.h"
#include "engine/participant.h"
#include "model/board.h"
#include "model/config.h"
#include "model/package.h"
#include "server/listener.h"

namespace server {

// "# ready for a continuous game" on standard output, which then becomes
// line buffered; creates the game without participants (standard output is
// its log) and runs continuousLoop. Main thread; never returns.
[[noreturn]] void continuousGame(JoinChannel& channel, const model::Board& board,
                                 const model::EntryList& packs, model::Verbosity verbosity,
                                 std::optional<std::int32_t> timeout);
// The same with the board, the packages, the verbosity and the reply
// time-out taken from `config`.
[[noreturn]] void continuousGame(JoinChannel& channel, const model::Config& config);

// For ever: with no player in the game, wait for one participant and admit
// it; admit up to five more that are already waiting; play a turn; refill
// when no package is left on the ground. Only this loop may read `channel`.
[[noreturn]] void continuousLoop(JoinChannel& channel, engine::Game& game,
                                 const model::EntryList& packs);

// The most participants one cycle of continuousLoop admits without waiting.
inline constexpr int kMaxWaitingAdmitted = 5;

// Whether readClients waits for a participant while the channel is empty.
enum class Waiting : bool { No = false, Yes = true };

// Admission of a batch: puts the batch in join order in front of the game's
// participants, admits each, and when the batch is not empty writes "# K new
// players joined the game." on standard output and refills. The batch is
// the next participant, waited for (admitNextParticipant), or up to
// kMaxWaitingAdmitted of those already waiting (admitWaitingParticipants).
void admitNextParticipant(JoinChannel& channel, engine::Game& game, const model::EntryList& packs);
void admitWaitingParticipants(JoinChannel& channel, engine::Game& game,
                              const model::EntryList& packs);

// Puts copies of the configured entries whose squares hold no package now
// back on the board, identifiers shifted by `nextId` (wrapping like 32-bit
// integers), and advances `nextId` past them. Every square is looked at
// before anything is put down. When nothing is put back `nextId` is kept.
void refillPackages(engine::Game& game, const model::EntryList& packs);

// Up to `limit` participants in the order read; waits for each while the
// channel is empty only when `waiting` is Waiting::Yes.
std::vector<engine::Participant> readClients(JoinChannel& channel, Waiting waiting,
                                             const mpz_class& limit);

}  // namespace server
