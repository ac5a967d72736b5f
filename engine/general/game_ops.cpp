/*
 * Answers questions about a game through its public members and hands creation on to newGame;
 * writeBoardCell alone reaches into the game's private lists.
 */
#include "engine/general/game_ops.h"

#include <utility>

#include "io/check.h"

namespace engine {

bool inMapBounds(const model::Board& board, model::Position p) { return board.contains(p); }

bool isHomeBaseAt(const model::Board& board, model::Position p) {
  CHECK(board.contains(p));
  return board.at(p) == model::Ground::HomeBase;
}

std::unique_ptr<Game> newGameFromConfig(const model::Config& config,
                                        std::vector<Participant> participants,
                                        std::shared_ptr<io::TextStream> log) {
  return newGame(config.map, config.packs, config.verbosity, config.timeout,
                 std::move(participants), std::move(log));
}

void writeBoardCell(Game& game, model::Position p, std::vector<model::Package> list) {
  CHECK(game.board.contains(p));
  game.packages_[game.board.index(p)] = std::move(list);
}

std::vector<ConnectionPtr> gameObservers(const Game& game) {
  return splitParticipants(game.participants()).second;
}

// Enough as a test because boardPick erases the count of a square it empties instead of leaving a
// zero.
bool noGroundPackages(const Game& game) { return game.groundMap().empty(); }

std::vector<RobotPtr> livingRobots(const Game& game) {
  // gamePlayers returns a list of its own, so later changes of the participants leave the result
  // as it is.
  return filterIO([](const RobotPtr& r) { return isAlive(*r); }, gamePlayers(game));
}

}  // namespace engine
