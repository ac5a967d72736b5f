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

// Whether this build compares the square index with the participant list
// after every turn: debug builds, sanitizer builds, and any build that
// defines ROBOT_CHECK_INVARIANTS.
#if !defined(NDEBUG) || defined(ROBOT_CHECK_INVARIANTS) || defined(__SANITIZE_ADDRESS__) || \
    defined(__SANITIZE_THREAD__)
inline constexpr bool kCheckGameInvariants = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kCheckGameInvariants = true;
#else
inline constexpr bool kCheckGameInvariants = false;
#endif
#else
inline constexpr bool kCheckGameInvariants = false;
#endif

// The game keeps two invariants itself. `groundMap` holds, for every square
// with packages, the length of its list: the lists and the counts change
// together, in addPackages, boardPick and boardDrop (only the general
// writeBoardCell replaces a list alone). The square index holds every player
// of the participant list on the square of its `pos`, in participant order:
// it is rebuilt when setParticipants or refreshGame changes the list and
// follows each move made through moveRobot. A robot's `pos` is written by
// moveRobot alone once the robot takes part.
class Game {
 public:
  // A game on `board` with an empty list on every square, no participants
  // and no log.
  explicit Game(model::Board board);

  const model::Board board;
  std::int32_t nextId = 0;
  std::optional<std::int32_t> timeout;
  model::Verbosity verbosity = model::Verbosity::Normal;
  std::shared_ptr<io::TextStream> log;

  // One list per square (index `board.index(pos)`), most recently put first.
  const std::vector<std::vector<model::Package>>& packages() const { return packages_; }
  const GroundMap& groundMap() const { return groundMap_; }
  const std::vector<Participant>& participants() const { return participants_; }
  // Replaces the participant list; the square index follows.
  void setParticipants(std::vector<Participant> participants);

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

  // The players (living or dead) on `p` in participant order. The returned
  // list lives until the next change of the participants or of a position.
  const std::vector<RobotPtr>& playersOn(model::Position p) const;
  // Puts the robot on `to`, and a player of the game in its place in the
  // index there, keeping participant order.
  void moveRobot(Robot& robot, model::Position to);
  // Checks (always on) that the square index is the one the participant list
  // and the robots' positions give, and that every groundMap entry counts its
  // square's list. Costs a pass over the participants; playTurn runs it after
  // every turn in the builds of kCheckGameInvariants.
  void checkInvariants() const;

  friend void addPackages(Game& game, const model::EntryList& entries);
  friend void boardPick(Game& game, Robot& robot, std::int32_t id);
  friend void boardDrop(Game& game, Robot& robot, std::int32_t id);
  friend void writeBoardCell(Game& game, model::Position p, std::vector<model::Package> list);
  friend void refreshGame(Game& game);

 private:
  struct Square {
    std::vector<std::size_t> order;  // participant index of each robot
    std::vector<RobotPtr> robots;    // ascending participant index
  };
  using SquareIndex = std::unordered_map<model::Position, Square, model::PositionHash>;
  SquareIndex indexOf() const;
  void putInFront(model::Position p, const std::vector<model::Package>& pkgs);

  std::vector<std::vector<model::Package>> packages_;
  GroundMap groundMap_;
  std::vector<Participant> participants_;
  SquareIndex squares_;
};

// Creates the game: empty squares, then the entries' packages; `nextId` is
// 1 + the largest identifier (0 with no package). At Normal or Verbose it
// writes the map text and the destinations line to the log (not flushed).
// Every entry's square must lie on the board.
std::unique_ptr<Game> newGame(const model::Board& board, const model::EntryList& entries,
                              model::Verbosity verbosity, std::optional<std::int32_t> timeout,
                              std::vector<Participant> participants,
                              std::shared_ptr<io::TextStream> log);

// Puts each entry's packages in front of its square's list and counts them.
// Every entry's square must lie on the board.
void addPackages(Game& game, const model::EntryList& entries);

// The board's side of a pick and a drop at the robot's square.
void boardPick(Game& game, Robot& robot, std::int32_t id);
void boardDrop(Game& game, Robot& robot, std::int32_t id);

bool isPassable(const model::Board& board, model::Position p);
// p must lie on the board.
bool isLethalAt(const model::Board& board, model::Position p);

std::vector<std::int32_t> allPackageIds(const model::EntryList& entries);
std::vector<model::Position> packageDestinations(const model::EntryList& entries);
std::vector<model::Position> distinctDestinations(const model::EntryList& entries);
// The largest identifier; the entries must hold a package.
std::int32_t maxPackageId(const model::EntryList& entries);
// The destinations line: distinct destinations as a list of pairs.
std::string destinationsLine(const model::EntryList& entries);

// The list on a square of the board.
const std::vector<model::Package>& readBoardCell(const Game& game, model::Position p);

std::vector<RobotPtr> gamePlayers(const Game& game);
bool noPlayersLeft(const Game& game);
// refreshParticipants of the game's participant list.
void refreshGame(Game& game);

}  // namespace engine
