// One running game: the board, the packages lying on each square, the
// participants, the log stream, the package counts per square, the next free
// package identifier and the reply time-out.
//
// A Game and everything in it belong to one thread at a time: the thread
// that admits its participants, then the thread that plays its turns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/participant.h"
#include "engine/robot.h"
#include "io/text_stream.h"
#include "model/board.h"
#include "model/config.h"
#include "model/package.h"

namespace engine {

// The number of packages on each square that holds any, ordered by x, then y.
using GroundMap = std::map<model::Position, std::int32_t>;

class Game {
 public:
  model::Board board;
  // One list per square (index `board.index(pos)`), most recently put first.
  std::vector<std::vector<model::Package>> packages;
  std::vector<Participant> participants;
  GroundMap groundMap;
  std::int32_t nextId = 0;
  std::optional<std::int32_t> timeout;
  model::Verbosity verbosity = model::Verbosity::Normal;
  std::shared_ptr<io::TextStream> log;

  // Sends the line to every observer of the current participant list
  // (whatever its open flag), then logs it when `level` is not above the
  // verbosity. The line is built once and shared by every receiver. A
  // failing log write propagates. A null `log` logs nothing.
  void report(model::Verbosity level, std::string_view text);
  // Whether a line at `level` reaches anyone: an observer, or the log.
  bool wantsReport(model::Verbosity level) const;
  // report() of the text `build()` gives, built only when someone receives
  // it: a line nobody reads costs nothing.
  template <class Build>
  void reportBuilt(model::Verbosity level, Build&& build) {
    if (wantsReport(level)) report(level, build());
  }
  // Closes the log stream.
  void closeLog();

  // Square index of the players, so that finding the robots on a square
  // costs no scan of the participant list. Contract: the index is rebuilt
  // from `participants` and every robot's `pos` at its first use after
  // `participantsChanged()` (and whenever the list's length differs from the
  // one it was built for); between rebuilds it follows robots only through
  // `robotStepped`, which the moves call. So whoever replaces or reorders
  // `participants` without changing its length, or moves a robot by writing
  // `pos` itself, calls `participantsChanged()` before the next move.
  // `playTurn` does so at its start and after renewing the list.
  void participantsChanged() { squaresStale_ = true; }
  // The players (living or dead) on `p` in participant order, as the index
  // knows them. The returned list lives until the next index change.
  const std::vector<RobotPtr>& playersOn(model::Position p) const;
  // Moves the robot's index entry from `from` to its current `pos`, keeping
  // participant order; a robot the index does not hold is left out.
  void robotStepped(const Robot& robot, model::Position from);

 private:
  struct Square {
    std::vector<std::size_t> order;  // participant index of each robot
    std::vector<RobotPtr> robots;    // ascending participant index
  };
  void rebuildSquares() const;

  mutable std::unordered_map<model::Position, Square, model::PositionHash> squares_;
  mutable bool squaresStale_ = true;
  mutable std::size_t squaresBuiltFor_ = 0;
};

// Creates the game: empty squares, then the entries' packages; `nextId` is
// 1 + the largest identifier (0 with no package). At Normal or Verbose it
// writes the map text and the destinations line to the log (not flushed).
// Every entry's square must lie on the board.
std::unique_ptr<Game> newGame(const model::Board& board, const model::EntryList& entries,
                              model::Verbosity verbosity, std::optional<std::int32_t> timeout,
                              std::vector<Participant> participants,
                              std::shared_ptr<io::TextStream> log);
std::unique_ptr<Game> newGameFromConfig(const model::Config& config,
                                        std::vector<Participant> participants,
                                        std::shared_ptr<io::TextStream> log);

// Puts each entry's packages in front of its square's list and counts them.
void addPackages(Game& game, const model::EntryList& entries);
inline void addGamePackages(Game& game, const model::EntryList& entries) {
  addPackages(game, entries);
}

// The board's side of a pick and a drop at the robot's square.
void boardPick(Game& game, Robot& robot, std::int32_t id);
void boardDrop(Game& game, Robot& robot, std::int32_t id);

bool inMapBounds(const model::Board& board, model::Position p);
bool isPassable(const model::Board& board, model::Position p);
bool isLethalAt(const model::Board& board, model::Position p);
bool isHomeBaseAt(const model::Board& board, model::Position p);

std::vector<std::int32_t> allPackageIds(const model::EntryList& entries);
std::vector<model::Position> packageDestinations(const model::EntryList& entries);
std::vector<model::Position> distinctDestinations(const model::EntryList& entries);
// The largest identifier; the entries must hold a package.
std::int32_t maxPackageId(const model::EntryList& entries);
// The destinations line: distinct destinations as a list of pairs.
std::string destinationsLine(const model::EntryList& entries);

const std::vector<model::Package>& readBoardCell(const Game& game, model::Position p);
// Replaces a square's list without touching groundMap.
void writeBoardCell(Game& game, model::Position p, std::vector<model::Package> list);

std::vector<RobotPtr> gamePlayers(const Game& game);
std::vector<ConnectionPtr> gameObservers(const Game& game);
bool noPlayersLeft(const Game& game);
bool noGroundPackages(const Game& game);
void refreshGame(Game& game);

}  // namespace engine
