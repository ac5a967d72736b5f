#include "engine/game.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "model/literal.h"

namespace engine {

namespace {

// Puts `pkgs` in front of the square's list, in their own order.
void putInFront(Game& game, model::Position p, const std::vector<model::Package>& pkgs) {
  assert(game.board.contains(p));
  auto& cell = game.packages[game.board.index(p)];
  cell.insert(cell.begin(), pkgs.begin(), pkgs.end());
}

}  // namespace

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
  for (const auto& participant : participants) {
    if (const auto* observer = std::get_if<ObserverJoined>(&participant))
      sendSharedLine(*observer->connection, shared());
  }
  if (level <= verbosity && log) log->writeShared(shared());
}

bool Game::wantsReport(model::Verbosity level) const {
  if (level <= verbosity && log) return true;
  return std::any_of(participants.begin(), participants.end(), [](const Participant& p) {
    return std::holds_alternative<ObserverJoined>(p);
  });
}

void Game::closeLog() {
  if (log) log->close();
}

void Game::rebuildSquares() const {
  squares_.clear();
  for (std::size_t i = 0; i < participants.size(); ++i) {
    if (const auto* player = std::get_if<PlayerJoined>(&participants[i])) {
      Square& square = squares_[player->robot->pos];
      square.order.push_back(i);
      square.robots.push_back(player->robot);
    }
  }
  squaresStale_ = false;
  squaresBuiltFor_ = participants.size();
}

const std::vector<RobotPtr>& Game::playersOn(model::Position p) const {
  if (squaresStale_ || squaresBuiltFor_ != participants.size()) rebuildSquares();
  static const std::vector<RobotPtr> kNobody;
  auto it = squares_.find(p);
  return it == squares_.end() ? kNobody : it->second.robots;
}

void Game::robotStepped(const Robot& robot, model::Position from) {
  // A stale index is rebuilt from the robots' positions anyway.
  if (squaresStale_ || squaresBuiltFor_ != participants.size()) return;
  auto it = squares_.find(from);
  if (it == squares_.end()) return;
  Square& old = it->second;
  auto at = std::find_if(old.robots.begin(), old.robots.end(),
                         [&](const RobotPtr& r) { return r.get() == &robot; });
  if (at == old.robots.end()) return;
  const auto offset = at - old.robots.begin();
  const std::size_t order = old.order[std::size_t(offset)];
  RobotPtr moved = std::move(*at);
  old.robots.erase(at);
  old.order.erase(old.order.begin() + offset);
  if (old.robots.empty()) squares_.erase(it);

  Square& now = squares_[robot.pos];
  const auto slot = std::lower_bound(now.order.begin(), now.order.end(), order) - now.order.begin();
  now.order.insert(now.order.begin() + slot, order);
  now.robots.insert(now.robots.begin() + slot, std::move(moved));
}

std::unique_ptr<Game> newGame(const model::Board& board, const model::EntryList& entries,
                              model::Verbosity verbosity, std::optional<std::int32_t> timeout,
                              std::vector<Participant> participants,
                              std::shared_ptr<io::TextStream> log) {
  auto game = std::make_unique<Game>();
  game->board = board;
  game->participants = std::move(participants);
  game->packages.assign(board.size(), {});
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

std::unique_ptr<Game> newGameFromConfig(const model::Config& config,
                                        std::vector<Participant> participants,
                                        std::shared_ptr<io::TextStream> log) {
  return newGame(config.map, config.packs, config.verbosity, config.timeout,
                 std::move(participants), std::move(log));
}

void addPackages(Game& game, const model::EntryList& entries) {
  for (const auto& [square, pkgs] : entries) {
    if (!pkgs.empty()) putInFront(game, square, pkgs);
  }
  for (const auto& [square, pkgs] : entries) {
    if (!pkgs.empty()) game.groundMap[square] += std::int32_t(pkgs.size());
  }
}

void boardPick(Game& game, Robot& robot, std::int32_t id) {
  assert(game.board.contains(robot.pos));
  auto& cell = game.packages[game.board.index(robot.pos)];
  // Of several packages with the identifier the most recently put one is
  // taken; the others stay where they are.
  auto it = std::find_if(cell.begin(), cell.end(),
                         [&](const model::Package& pkg) { return pkg.uid == id; });
  if (it == cell.end()) {
    logBadPick(robot, id);
    return;
  }
  if (!pickPackage(robot, *it)) return;
  cell.erase(it);
  if (cell.empty()) {
    game.groundMap.erase(robot.pos);
    return;
  }
  auto count = game.groundMap.find(robot.pos);
  if (count == game.groundMap.end()) throw std::logic_error("bug: groundMap is wrong");
  --count->second;
}

void boardDrop(Game& game, Robot& robot, std::int32_t id) {
  assert(game.board.contains(robot.pos));
  auto dropped = dropPackage(robot, id);
  if (!dropped || dropped->first) return;
  putInFront(game, robot.pos, {std::move(dropped->second)});
  ++game.groundMap[robot.pos];
}

bool inMapBounds(const model::Board& board, model::Position p) { return board.contains(p); }

bool isPassable(const model::Board& board, model::Position p) {
  return board.contains(p) && board.at(p) != model::Ground::Wall;
}

bool isLethalAt(const model::Board& board, model::Position p) {
  assert(board.contains(p));
  return board.at(p) == model::Ground::Lethal;
}

bool isHomeBaseAt(const model::Board& board, model::Position p) {
  assert(board.contains(p));
  return board.at(p) == model::Ground::HomeBase;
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
  std::vector<model::Position> distinct;
  std::unordered_set<model::Position, model::PositionHash> seen;
  for (const auto& dest : packageDestinations(entries))
    if (seen.insert(dest).second) distinct.push_back(dest);
  return distinct;
}

std::int32_t maxPackageId(const model::EntryList& entries) {
  const auto ids = allPackageIds(entries);
  assert(!ids.empty());
  return *std::max_element(ids.begin(), ids.end());
}

std::string destinationsLine(const model::EntryList& entries) {
  std::string out;
  model::showsList(out, distinctDestinations(entries),
                   [](std::string& o, model::Position p) { model::showsPosition(o, p); });
  return out;
}

const std::vector<model::Package>& readBoardCell(const Game& game, model::Position p) {
  assert(game.board.contains(p));
  return game.packages[game.board.index(p)];
}

void writeBoardCell(Game& game, model::Position p, std::vector<model::Package> list) {
  assert(game.board.contains(p));
  game.packages[game.board.index(p)] = std::move(list);
}

std::vector<RobotPtr> gamePlayers(const Game& game) {
  return splitParticipants(game.participants).first;
}

std::vector<ConnectionPtr> gameObservers(const Game& game) {
  return splitParticipants(game.participants).second;
}

bool noPlayersLeft(const Game& game) {
  return std::none_of(game.participants.begin(), game.participants.end(),
                      [](const Participant& p) { return std::holds_alternative<PlayerJoined>(p); });
}

bool noGroundPackages(const Game& game) { return game.groundMap.empty(); }

void refreshGame(Game& game) {
  refreshParticipants(game.participants);
  game.participantsChanged();
}

}  // namespace engine
