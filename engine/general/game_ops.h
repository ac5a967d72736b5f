// Operations on a game that the server itself does not run: board tests,
// lists and counts of the participants and the ground, and another way to
// create a game or put packages down.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "model/general/lists.h"

namespace engine {

bool inMapBounds(const model::Board& board, model::Position p);
// p must lie on the board.
bool isHomeBaseAt(const model::Board& board, model::Position p);

// newGame with the configuration's map, packages, verbosity and time-out.
std::unique_ptr<Game> newGameFromConfig(const model::Config& config,
                                        std::vector<Participant> participants,
                                        std::shared_ptr<io::TextStream> log);
inline void addGamePackages(Game& game, const model::EntryList& entries) {
  addPackages(game, entries);
}
// Replaces a square's list without touching groundMap: whoever calls it
// keeps the counts in step, or the next pick from the square may find the
// game's invariant broken.
void writeBoardCell(Game& game, model::Position p, std::vector<model::Package> list);

std::vector<ConnectionPtr> gameObservers(const Game& game);
bool noGroundPackages(const Game& game);
// The living players of the current participant list, in order.
std::vector<RobotPtr> livingRobots(const Game& game);

// (the elements for which `pred` holds, the others), each in list order.
template <class T, class Pred>
std::pair<std::vector<T>, std::vector<T>> partitionIO(Pred pred, const std::vector<T>& items) {
  return model::partitionM(pred, items);
}

}  // namespace engine
