/*
 * Keeps one game's state in step: the packages on each square, their counts, and an index from
 * squares to the players on them. Packages reach the ground through addPackages and boardDrop and
 * leave it through boardPick, and each of these changes list and count together. Robots change
 * square through moveRobot, which carries their index entry along, so playersOn answers without
 * walking the participants. newGame sets up the participants, the packages and then the log, and
 * refreshGame rebuilds the index when the participant list has changed.
 */
#include "engine/game.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "io/check.h"
#include "model/literal.h"

namespace engine {

// The parameter hides the member of the same name and has been moved from, so the size must come
// through `this`. The member is declared before `packages_` and is therefore already built.
Game::Game(model::Board board) : board(std::move(board)), packages_(this->board.size()) {}

void Game::setParticipants(std::vector<Participant> participants) {
  participants_ = std::move(participants);
  squares_ = indexOf();
}

void Game::putInFront(model::Position p, const std::vector<model::Package>& pkgs) {
  CHECK(board.contains(p));
  auto& cell = packages_[board.index(p)];
  // The batch keeps its own order in front of what lies there: [A, B] put on [C] gives [A, B, C].
  cell.insert(cell.begin(), pkgs.begin(), pkgs.end());
}

void Game::report(model::Verbosity level, std::string_view text) {
  io::SharedText line;
  auto shared = [&] {
    if (!line) {
      std::string withLineFeed;
      withLineFeed.reserve(text.size() + 1);
      withLineFeed.append(text);
      withLineFeed.push_back('\n');
      line = io::shareText(std::move(withLineFeed));
    }
    return line;
  };
  for (const auto& participant : participants_) {
    if (const auto* observer = std::get_if<ObserverJoined>(&participant))
      sendSharedLine(*observer->connection, shared());
  }
  if (level <= verbosity && log) log->writeShared(shared());
}

bool Game::wantsReport(model::Verbosity level) const {
  if (level <= verbosity && log) return true;
  return std::any_of(participants_.begin(), participants_.end(), [](const Participant& p) {
    return std::holds_alternative<ObserverJoined>(p);
  });
}

void Game::closeLog() {
  if (log) log->close();
}

Game::SquareIndex Game::indexOf() const {
  SquareIndex index;
  for (std::size_t i = 0; i < participants_.size(); ++i) {
    if (const auto* player = std::get_if<PlayerJoined>(&participants_[i])) {
      Square& square = index[player->robot->pos];
      // Walking the participants upward leaves `order` ascending, which the binary search in
      // moveRobot relies on. `order` and `robots` stay parallel, slot for slot.
      square.order.push_back(i);
      square.robots.push_back(player->robot);
    }
  }
  return index;
}

const std::vector<RobotPtr>& Game::playersOn(model::Position p) const {
  static const std::vector<RobotPtr> kNobody;
  auto it = squares_.find(p);
  return it == squares_.end() ? kNobody : it->second.robots;
}

void Game::moveRobot(Robot& robot, model::Position to) {
  const model::Position from = robot.pos;
  // The position changes even for a robot without an index entry; the returns below skip only the
  // index.
  robot.pos = to;
  auto it = squares_.find(from);
  if (it == squares_.end()) return;
  Square& old = it->second;
  auto at = std::find_if(old.robots.begin(), old.robots.end(),
                         [&](const RobotPtr& r) { return r.get() == &robot; });
  // A robot that takes no part in the game has no index entry.
  if (at == old.robots.end()) return;
  // The slot number is taken and the pointer moved out before the erase, which invalidates `at`;
  // the same slot then goes from `order`.
  const auto offset = at - old.robots.begin();
  const std::size_t order = old.order[std::size_t(offset)];
  RobotPtr moved = std::move(*at);
  old.robots.erase(at);
  old.order.erase(old.order.begin() + offset);
  // An emptied square loses its entry, because checkInvariants compares the number of squares with
  // a fresh index that has no empty ones.
  if (old.robots.empty()) squares_.erase(it);

  Square& now = squares_[to];
  // The slot is the first whose participant index is not below the robot's: participant 2 joining
  // [0, 3] gets slot 1, giving [0, 2, 3].
  const auto slot = std::lower_bound(now.order.begin(), now.order.end(), order) - now.order.begin();
  now.order.insert(now.order.begin() + slot, order);
  now.robots.insert(now.robots.begin() + slot, std::move(moved));
}

void Game::checkInvariants() const {
  const SquareIndex expected = indexOf();
  // Equal sizes, together with every expected square being found below, rule out a leftover square
  // in the kept index.
  CHECK_MSG(expected.size() == squares_.size(), "the square index misses or keeps a square");
  for (const auto& [square, entry] : expected) {
    auto it = squares_.find(square);
    CHECK_MSG(it != squares_.end() && it->second.order == entry.order &&
                  it->second.robots == entry.robots,
              "the square index differs from the participants' positions");
  }
  for (const auto& [square, count] : groundMap_) {
    CHECK_MSG(board.contains(square) && count > 0 &&
                  packages_[board.index(square)].size() == std::size_t(count),
              "groundMap differs from the packages on its square");
  }
}

std::unique_ptr<Game> newGame(const model::Board& board, const model::EntryList& entries,
                              model::Verbosity verbosity, std::optional<std::int32_t> timeout,
                              std::vector<Participant> participants,
                              std::shared_ptr<io::TextStream> log) {
  auto game = std::make_unique<Game>(board);
  game->setParticipants(std::move(participants));
  // Identifiers 3 and 7 make nextId 8; a largest one of 2147483647 makes it -2147483648, as the
  // sum is taken unsigned.
  const auto ids = allPackageIds(entries);
  // Identifiers wrap modulo 2^32 like every machine integer of the game.
  game->nextId =
      ids.empty() ? 0 : std::int32_t(std::uint32_t(*std::max_element(ids.begin(), ids.end())) + 1u);
  addPackages(*game, entries);
  game->verbosity = verbosity;
  game->timeout = timeout;
  game->log = std::move(log);
  if (verbosity >= model::Verbosity::Normal && game->log) {
    game->log->write(model::showMap(board));
    game->log->put('\n');
    game->log->write(destinationsLine(entries));
    game->log->put('\n');
  }
  return game;
}

void addPackages(Game& game, const model::EntryList& entries) {
  // A square listed twice ends with the later entry's packages in front, and its counts add up:
  // [A, B] and then [C] on an empty square give [C, A, B] and 3. Entries without packages are
  // skipped, so no zero count is stored.
  for (const auto& [square, pkgs] : entries) {
    if (!pkgs.empty()) game.putInFront(square, pkgs);
  }
  for (const auto& [square, pkgs] : entries) {
    if (!pkgs.empty()) game.groundMap_[square] += std::int32_t(pkgs.size());
  }
}

void boardPick(Game& game, Robot& robot, std::int32_t id) {
  CHECK(game.board.contains(robot.pos));
  auto& cell = game.packages_[game.board.index(robot.pos)];
  // Of several packages with the identifier the most recently put one is
  // taken; the others stay where they are.
  auto it = std::find_if(cell.begin(), cell.end(),
                         [&](const model::Package& pkg) { return pkg.uid == id; });
  if (it == cell.end()) {
    logBadPick(robot, id);
    return;
  }
  // The erase waits for the robot's side: when pickPackage returns false the package stays on the
  // square, and `*it` must still exist while that call uses it.
  if (!pickPackage(robot, *it)) return;
  cell.erase(it);
  // The last package takes the count entry with it, since stored counts stay above zero: two
  // packages picked one after the other go from 2 to 1 to no entry.
  if (cell.empty()) {
    game.groundMap_.erase(robot.pos);
    return;
  }
  // The game's thread stops with this message rather than the process: in
  // the series mode the other games go on.
  auto count = game.groundMap_.find(robot.pos);
  if (count == game.groundMap_.end()) throw std::logic_error("bug: groundMap is wrong");
  --count->second;
}

void boardDrop(Game& game, Robot& robot, std::int32_t id) {
  CHECK(game.board.contains(robot.pos));
  auto dropped = dropPackage(robot, id);
  // No value, or a true first half, ends the drop here with list and count unchanged; otherwise
  // the package goes on the ground.
  if (!dropped || dropped->first) return;
  game.putInFront(robot.pos, {std::move(dropped->second)});
  ++game.groundMap_[robot.pos];
}

bool isPassable(const model::Board& board, model::Position p) {
  // The bounds test comes first because a step can leave the board, and `at` is then not reached.
  return board.contains(p) && board.at(p) != model::Ground::Wall;
}

bool isLethalAt(const model::Board& board, model::Position p) {
  CHECK(board.contains(p));
  return board.at(p) == model::Ground::Lethal;
}

std::vector<std::int32_t> allPackageIds(const model::EntryList& entries) {
  std::vector<std::int32_t> ids;
  for (const auto& entry : entries)
    for (const auto& pkg : entry.second) ids.push_back(pkg.uid);
  return ids;
}

std::vector<model::Position> packageDestinations(const model::EntryList& entries) {
  std::vector<model::Position> dests;
  for (const auto& entry : entries)
    for (const auto& pkg : entry.second) dests.push_back(pkg.dest);
  return dests;
}

std::vector<model::Position> distinctDestinations(const model::EntryList& entries) {
  // Keeps the first appearance of each destination, in entry order: (1,2), (3,4), (1,2) gives
  // (1,2), (3,4).
  std::vector<model::Position> distinct;
  std::unordered_set<model::Position, model::PositionHash> seen;
  for (const auto& dest : packageDestinations(entries))
    if (seen.insert(dest).second) distinct.push_back(dest);
  return distinct;
}

std::int32_t maxPackageId(const model::EntryList& entries) {
  const auto ids = allPackageIds(entries);
  // An empty list would otherwise have its end iterator dereferenced.
  CHECK(!ids.empty());
  return *std::max_element(ids.begin(), ids.end());
}

std::string destinationsLine(const model::EntryList& entries) {
  std::string out;
  model::showsList(out, distinctDestinations(entries),
                   [](std::string& o, model::Position p) { model::showsPosition(o, p); });
  return out;
}

const std::vector<model::Package>& readBoardCell(const Game& game, model::Position p) {
  CHECK(game.board.contains(p));
  return game.packages()[game.board.index(p)];
}

std::vector<RobotPtr> gamePlayers(const Game& game) {
  return splitParticipants(game.participants()).first;
}

bool noPlayersLeft(const Game& game) {
  // True for an empty list too; a dead robot still in the list counts as a player.
  return std::none_of(game.participants().begin(), game.participants().end(),
                      [](const Participant& p) { return std::holds_alternative<PlayerJoined>(p); });
}

void refreshGame(Game& game) {
  // A list that kept every entry in place keeps every participant index the
  // square index holds, and moveRobot kept it in step with the positions.
  if (refreshParticipants(game.participants_)) game.squares_ = game.indexOf();
}

}  // namespace engine
