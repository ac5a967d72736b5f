/*
 * Runs one endless game on a single thread, alternating admission, a turn and package upkeep.
 * Participants come off the join channel in batches, and a batch enters the game's participant
 * list before its members are welcomed. Packages are put back at two moments: after a batch has
 * joined, and after a turn that leaves the ground empty. Both go through the same refill, which
 * draws new identifiers from the game's own counter.
 */
#include "server/continuous.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/turn.h"
#include "io/std_streams.h"
#include "model/channel.h"
#include "model/util.h"
#include "server/admission.h"

namespace server {

namespace {

// 32-bit machine addition: the identifiers wrap around instead of overflowing.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  // Signed overflow would be undefined, so the sum is formed unsigned: 2147483647 plus 1 comes out
  // as -2147483648.
  return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}

void admitBatch(engine::Game& game, const model::EntryList& packs,
                std::vector<engine::Participant> batch) {
  // An empty batch is the normal result of a poll that finds nobody waiting; it must cause neither
  // a message nor a refill.
  if (batch.empty()) return;
  // The whole batch stands in the game before anyone is admitted, so every
  // newcomer's spawn line lists the whole batch.
  std::vector<engine::Participant> participants = batch;
  // The batch is copied, not moved, because the welcome below still needs it. With A, B playing
  // and C, D joining, the list becomes C, D, A, B.
  participants.insert(participants.end(), game.participants().begin(),
                      game.participants().end());
  game.setParticipants(std::move(participants));
  welcomeClients(game, packs, batch);

  std::shared_ptr<io::TextStream> out = io::standardOutput();
  out->write(std::string(model::commentMark) + std::to_string(batch.size()) +
             " new players joined the game.");
  out->put('\n');
  refillPackages(game, packs);
}

}  // namespace

void continuousGame(JoinChannel& channel, const model::Board& board, const model::EntryList& packs,
                    model::Verbosity verbosity, std::optional<std::int32_t> timeout) {
  std::shared_ptr<io::TextStream> out = io::standardOutput();
  out->write(std::string(model::commentMark) + "ready for a continuous game");
  out->put('\n');
  out->setBuffering(io::Buffering::Line);
  auto game = engine::newGame(board, packs, verbosity, timeout, {}, out);
  continuousLoop(channel, *game, packs);
}

void continuousGame(JoinChannel& channel, const model::Config& config) {
  continuousGame(channel, config.map, config.packs, config.verbosity, config.timeout);
}

void continuousLoop(JoinChannel& channel, engine::Game& game, const model::EntryList& packs) {
  for (;;) {
    // The participant waited for may be an observer, so the turn below can still run without a
    // player.
    if (engine::noPlayersLeft(game)) admitNextParticipant(channel, game, packs);
    admitWaitingParticipants(channel, game, packs);
    engine::playTurn(game);
    if (game.groundMap().empty()) refillPackages(game, packs);
  }
}

void admitNextParticipant(JoinChannel& channel, engine::Game& game, const model::EntryList& packs) {
  admitBatch(game, packs, readClients(channel, Waiting::Yes, 1));
}

void admitWaitingParticipants(JoinChannel& channel, engine::Game& game,
                              const model::EntryList& packs) {
  admitBatch(game, packs, readClients(channel, Waiting::No, kMaxWaitingAdmitted));
}

void refillPackages(engine::Game& game, const model::EntryList& packs) {
  // Taken before the counter moves, so the whole refill shares one shift: with a counter of 10,
  // configured identifiers 0 and 2 become 10 and 12, and the counter ends at 13.
  const std::int32_t offset = game.nextId;
  // Select every entry before putting anything down: an entry must not see
  // what another entry of the same refill puts on its square.
  model::EntryList kept;
  for (const auto& [square, list] : packs) {
    // Copies the entry, so the shift below never touches the configured identifiers and the next
    // refill starts from them again.
    if (engine::readBoardCell(game, square).empty()) kept.push_back({square, list});
  }
  bool anyPackage = false;
  for (auto& [square, list] : kept) {
    for (auto& pkg : list) pkg.uid = wrappingAdd(pkg.uid, offset);
    anyPackage = anyPackage || !list.empty();
  }
  // Entries with empty lists can be kept too, and they offer no identifier to advance the counter
  // from.
  if (!anyPackage) return;
  game.nextId = wrappingAdd(engine::maxPackageId(kept), 1);
  engine::addPackages(game, kept);
}

std::vector<engine::Participant> readClients(JoinChannel& channel, Waiting waiting,
                                             const mpz_class& limit) {
  return model::takeAvailable(channel, waiting == Waiting::Yes, limit);
}

}  // namespace server
