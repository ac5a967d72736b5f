#include "engine/turn.h"

#include <unordered_map>

#include "engine/bids.h"
#include "engine/command.h"
#include "engine/moves.h"
#include "engine/participant.h"
#include "io/io_error.h"
#include "model/literal.h"

namespace engine {

namespace {

// Appends to the caller's string, with a blank before each package but the first. Package 7 for
// (2,3) with weight 10, then package 8 for (1,1) with weight 4, give "7 2 3 10 8 1 1 4"; an empty
// list adds nothing.
void appendPackageLine(std::string& out, const std::vector<model::Package>& pkgs) {
  bool first = true;
  for (const auto& pkg : pkgs) {
    if (!first) out += ' ';
    first = false;
    model::showsInt(out, 0, pkg.uid);
    out += ' ';
    model::showsInt(out, 0, pkg.dest.x);
    out += ' ';
    model::showsInt(out, 0, pkg.dest.y);
    out += ' ';
    model::showsInteger(out, 0, pkg.weight);
  }
}

void appendRobotReport(std::string& out, std::int32_t uid,
                       const std::vector<model::Event>& events) {
  out += '#';
  model::showsInt(out, 0, uid);
  // Events are stored oldest first, the order the line shows them in.
  for (const auto& e : events) {
    out += ' ';
    model::renderEventTo(out, e);
  }
}

// Every player's package line, each flushed before the next player's, so
// that it leaves in one send with the report line queued before it. Players
// sharing a square share one built line.
void sendPackageLines(const Game& game, const std::vector<RobotPtr>& players) {
  std::unordered_map<std::size_t, io::SharedText> lines;
  const io::SharedText noPackages = io::shareText("\n");
  for (const RobotPtr& r : players) {
    // A robot off the board (a start square nobody checked) has no square
    // to look at: it is told that nothing lies there.
    const io::SharedText* line = &noPackages;
    if (game.board.contains(r->pos)) {
      const std::size_t square = game.board.index(r->pos);
      // Most squares hold nothing: they share the empty line without an entry.
      if (!game.packages()[square].empty()) {
        auto [it, fresh] = lines.try_emplace(square);
        if (fresh) {
          std::string text;
          appendPackageLine(text, game.packages()[square]);
          text += '\n';
          it->second = io::shareText(std::move(text));
        }
        line = &it->second;
      }
    }
    tellRobotShared(*r, *line);
    if (r->handle->isClosed()) continue;
    try {
      r->handle->flush();
    } catch (const io::IoError&) {
      killRobot(*r, "<Connection broke>");
    }
  }
}

}  // namespace

void playTurn(Game& game) {
  const std::vector<RobotPtr> players = gamePlayers(game);

  sendPackageLines(game, players);
  logPositions(game, players);
  logPackageMap(game);

  std::vector<std::pair<RobotPtr, ReplyResult>> replies;
  replies.reserve(players.size());
  for (const RobotPtr& r : players) replies.emplace_back(r, getCommand(game.timeout, *r));

  std::vector<AcceptedBid> accepted = validateBids(std::move(replies));
  logBids(game, accepted);
  // The bids are logged: ordering may take them over rather than copy them.
  for (const auto& entry : orderBids(std::move(accepted))) runCommand(game, entry);

  if (isGameOver(game)) {
    auto [atEnd, observers] = splitParticipants(game.participants());
    endGameDeaths(atEnd);
    closeObservers(observers);
  }
  logTurnEvents(game, players);

  refreshGame(game);
  if constexpr (kCheckGameInvariants) game.checkInvariants();

  // Built once from the events as they stand now, for every player of the
  // turn, the dead included; no event changes before the line is complete.
  // Every receiver holds a reference to the one line, not a copy.
  const std::vector<RobotPtr> receivers = gamePlayers(game);
  std::string line;
  if (!receivers.empty()) {
    for (const RobotPtr& r : players) {
      if (!line.empty()) line += ' ';
      appendRobotReport(line, r->uid, r->events);
    }
    line += '\n';
  }
  const io::SharedText shared = io::shareText(std::move(line));
  // Each robot's events are cleared after its write, so a robot killed by
  // the write reports its death in no later line.
  for (const RobotPtr& r : receivers) tellRobotSharedAndReset(*r, shared);
}

std::vector<std::string> packageWords(const std::vector<model::Package>& pkgs) {
  std::vector<std::string> words;
  words.reserve(pkgs.size() * 4);
  for (const auto& pkg : pkgs) {
    words.push_back(model::showInt(pkg.uid));
    words.push_back(model::showInt(pkg.dest.x));
    words.push_back(model::showInt(pkg.dest.y));
    words.push_back(model::showInteger(pkg.weight));
  }
  return words;
}

std::string packageLine(const std::vector<model::Package>& pkgs) {
  std::string out;
  appendPackageLine(out, pkgs);
  return out;
}

std::vector<std::pair<std::int32_t, model::Position>> robotPositions(
    const std::vector<RobotPtr>& robots) {
  std::vector<std::pair<std::int32_t, model::Position>> out;
  out.reserve(robots.size());
  for (const RobotPtr& r : robots) out.emplace_back(r->uid, r->pos);
  return out;
}

std::string showPackageMap(const GroundMap& groundMap) {
  std::string out;
  model::showsList(out, groundMap, [](std::string& o, const auto& entry) {
    o += '(';
    // The position brings its own parentheses, so an entry has two pairs: square (1,2) with 3
    // packages becomes "((1,2),3)".
    model::showsPosition(o, entry.first);
    o += ',';
    model::showsInt(o, 0, entry.second);
    o += ')';
  });
  return out;
}

std::string positionsLine(const std::vector<RobotPtr>& robots) {
  std::string out;
  model::showsList(out, robots, [](std::string& o, const RobotPtr& r) {
    o += '(';
    model::showsInt(o, 0, r->uid);
    o += ',';
    model::showsPosition(o, r->pos);
    o += ')';
  });
  return out;
}

std::string eventsLine(const std::vector<RobotPtr>& robots) {
  std::string out;
  model::showsList(out, robots, [](std::string& o, const RobotPtr& r) {
    o += '(';
    model::showsInt(o, 0, r->uid);
    o += ',';
    model::showEvents(o, r->events);
    o += ')';
  });
  return out;
}

std::vector<std::pair<std::int32_t, std::vector<model::Event>>> robotEventLists(
    const std::vector<RobotPtr>& robots) {
  std::vector<std::pair<std::int32_t, std::vector<model::Event>>> out;
  out.reserve(robots.size());
  for (const RobotPtr& r : robots) out.emplace_back(r->uid, r->events);
  return out;
}

std::vector<std::vector<model::Event>> turnEvents(const std::vector<RobotPtr>& robots) {
  std::vector<std::vector<model::Event>> out;
  out.reserve(robots.size());
  for (const RobotPtr& r : robots) out.push_back(r->events);
  return out;
}

std::string robotReport(std::int32_t uid, const std::vector<model::Event>& events) {
  std::string out;
  appendRobotReport(out, uid, events);
  return out;
}

// Joins as playTurn does, but from uid and event pairs such as robotEventLists returns, so later
// changes to the robots don't affect the text.
std::string reportLine(
    const std::vector<std::pair<std::int32_t, std::vector<model::Event>>>& pairs) {
  std::string out;
  for (const auto& [uid, events] : pairs) {
    if (!out.empty()) out += ' ';
    appendRobotReport(out, uid, events);
  }
  return out;
}

void endGameDeaths(const std::vector<RobotPtr>& robots) {
  for (const RobotPtr& r : robots) killRobot(*r, "Game over");
}

void closeObservers(const std::vector<ConnectionPtr>& connections) {
  for (const ConnectionPtr& c : connections) closeConnection(*c);
}

bool allCarryNothing(const std::vector<Participant>& participants) {
  // killRobot leaves the packages with the robot, and the dead are still listed when playTurn
  // asks. Without this filter, a package lost with a dead robot would keep the game going.
  const auto living = filterIO([](const RobotPtr& r) { return isAlive(*r); },
                               splitParticipants(participants).first);
  // With no living robot left this is true, so a game whose players have all died ends once the
  // ground is empty.
  return allIO([](const RobotPtr& r) { return carriesNothing(*r); }, living);
}

bool allCarryNothing(const Game& game) { return allCarryNothing(game.participants()); }

bool isGameOver(const std::vector<Participant>& participants, const GroundMap& groundMap) {
  // An empty ground isn't enough: while a living robot still carries a package, the game goes on.
  return groundMap.empty() && allCarryNothing(participants);
}

bool isGameOver(const Game& game) { return isGameOver(game.participants(), game.groundMap()); }

void logPackageMap(Game& game) {
  game.reportBuilt(model::Verbosity::Verbose, [&] { return showPackageMap(game.groundMap()); });
}

void logPositions(Game& game, const std::vector<RobotPtr>& robots) {
  game.reportBuilt(model::Verbosity::Verbose, [&] { return positionsLine(robots); });
}

void logTurnEvents(Game& game, const std::vector<RobotPtr>& robots) {
  game.reportBuilt(model::Verbosity::Normal, [&] { return eventsLine(robots); });
}

}  // namespace engine
