/*
 * Gathers the participants of a game from a join channel, starts the game with them, sends them
 * their first lines and runs turns until no players are left. Control goes from oneGame through
 * gatherAndStart, which reads the joins, creates the game and welcomes the newcomers, to gameLoop.
 * Players and observers get different admission lines, but those that are alike for several
 * receivers come from one AdmissionLines object. Standard output serves as the game's log and also
 * carries the ready and join comments.
 */
#include "server/admission.h"

#include <string>
#include <variant>

#include "engine/connection.h"
#include "engine/turn.h"
#include "io/io_error.h"
#include "io/std_streams.h"
#include "model/util.h"

namespace server {

namespace {

// The line end goes in before the text is shared, because several receivers may hold the same text
// afterwards.
io::SharedText sharedLine(std::string text) {
  text += '\n';
  return io::shareText(std::move(text));
}

// The admission lines that every newcomer of one admission receives alike,
// each built once, when the first newcomer needs it, and shared by all. The
// game must not change between the newcomers' admissions.
class AdmissionLines {
 public:
  // Keeps references only, so the game and the packs must outlive this object.
  AdmissionLines(const engine::Game& game, const model::EntryList& packs)
      : game_(game), packs_(packs) {}

  // An unset member means the line is not built yet. Observers never ask for the spawns and
  // players never ask for the destinations, so an admission without one kind skips that kind's
  // line.
  const io::SharedText& map() {
    if (!map_) map_ = sharedLine(model::showMap(game_.board));
    return map_;
  }
  const io::SharedText& spawns() {
    if (!spawns_) spawns_ = sharedLine(engine::reportLine(spawnEvents(engine::gamePlayers(game_))));
    return spawns_;
  }
  const io::SharedText& destinations() {
    if (!destinations_) destinations_ = sharedLine(engine::destinationsLine(packs_));
    return destinations_;
  }

 private:
  const engine::Game& game_;
  const model::EntryList& packs_;
  io::SharedText map_;
  io::SharedText spawns_;
  io::SharedText destinations_;
};

// A player gets the map, then its own numbers, then the spawns.
void welcomePlayer(AdmissionLines& lines, engine::Robot& robot) {
  // tellRobot handles its own write failures (the robot dies with "won't
  // listen"); later writes to a dead robot's stream change nothing.
  engine::tellRobotShared(robot, lines.map());
  // This line differs per robot and so is not shared: uid 3, capacity 100 and money 50 give "3 100
  // 50".
  engine::tellRobot(robot, std::to_string(robot.uid) + " " + robot.capacity.get_str() + " " +
                               robot.money.get_str());
  engine::tellRobotShared(robot, lines.spawns());
  if (robot.handle->isClosed()) return;
  try {
    // A failed flush kills this robot here, so the IoError does not stop the welcome of the
    // remaining newcomers.
    robot.handle->flush();
  } catch (const io::IoError&) {
    engine::killRobot(robot, "<connection was closed>");
  }
}

void welcome(AdmissionLines& lines, const engine::Participant& participant) {
  if (const auto* player = std::get_if<engine::PlayerJoined>(&participant)) {
    welcomePlayer(lines, *player->robot);
    return;
  }
  engine::Connection& c = *std::get<engine::ObserverJoined>(participant).connection;
  engine::sendSharedLine(c, lines.map());
  engine::sendSharedLine(c, lines.destinations());
}

}  // namespace

void welcomeClient(engine::Game& game, const model::EntryList& packs,
                   const engine::Participant& participant) {
  AdmissionLines lines(game, packs);
  welcome(lines, participant);
}

void welcomeClients(engine::Game& game, const model::EntryList& packs,
                    const std::vector<engine::Participant>& newcomers) {
  // One object for the whole loop is what lets the newcomers share the lines; welcomeClient builds
  // a fresh one per call.
  AdmissionLines lines(game, packs);
  for (const auto& p : newcomers) welcome(lines, p);
}

std::vector<std::pair<std::int32_t, std::vector<model::Event>>> spawnEvents(
    const std::vector<engine::RobotPtr>& robots) {
  std::vector<std::pair<std::int32_t, std::vector<model::Event>>> pairs;
  pairs.reserve(robots.size());
  // Each robot gets a list of exactly one event, in the order of `robots`, which is the shape
  // reportLine takes.
  for (const auto& r : robots) pairs.push_back({r->uid, {model::Spawned{r->pos}}});
  return pairs;
}

engine::Participant getClient(JoinChannel& channel, io::TextStream& log) {
  engine::Participant p = channel.read();
  std::string line(model::commentMark);
  if (const auto* player = std::get_if<engine::PlayerJoined>(&p)) {
    line += "a player joined. uid = " + std::to_string(player->robot->uid);
  } else {
    line += "an observer joined.";
  }
  log.write(line);
  log.put('\n');
  return p;
}

std::unique_ptr<engine::Game> gatherAndStart(std::int32_t n, JoinChannel& channel,
                                             std::shared_ptr<io::TextStream> log,
                                             const model::Board& board,
                                             const model::EntryList& packs,
                                             model::Verbosity verbosity,
                                             std::optional<std::int32_t> timeout) {
  std::vector<engine::Participant> joined;
  // Joins are read one after another and keep their order; with n of 0 or less none is read.
  for (std::int32_t i = 0; i < n; ++i) joined.push_back(getClient(channel, *log));
  // The log is moved into the game, so `log` must not be used below. The welcome comes after, as
  // its lines are made from the finished game.
  auto game = engine::newGame(board, packs, verbosity, timeout, joined, std::move(log));
  welcomeClients(*game, packs, joined);
  return game;
}

void oneGame(std::int32_t n, JoinChannel& channel, const model::Board& board,
             const model::EntryList& packs, model::Verbosity verbosity,
             std::optional<std::int32_t> timeout) {
  std::shared_ptr<io::TextStream> out = io::standardOutput();
  out->write(std::string(model::commentMark) + "ready for game (" + std::to_string(n) +
             " players)");
  out->put('\n');
  out->setBuffering(io::Buffering::Line);
  auto game = gatherAndStart(n, channel, out, board, packs, verbosity, timeout);
  runGame(*game);
}

void oneGame(std::int32_t n, JoinChannel& channel, const model::Config& config) {
  oneGame(n, channel, config.map, config.packs, config.verbosity, config.timeout);
}

void runGame(engine::Game& game) { gameLoop(game); }

void gameLoop(engine::Game& game) {
  repeatUntil([&] { engine::playTurn(game); }, [&] { return engine::noPlayersLeft(game); });
  // Closed only after the last turn, since the game holds the log while it runs.
  game.closeLog();
}

}  // namespace server
