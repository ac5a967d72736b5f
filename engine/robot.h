// A player's robot: its square, carried packages, money, load and score,
// its client stream, its death and the events not yet reported to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "engine/connection.h"
#include "io/text_stream.h"
#include "model/board.h"
#include "model/config.h"
#include "model/event.h"
#include "model/package.h"

namespace engine {

struct Robot {
  std::int32_t uid = 0;
  model::Position pos;
  std::vector<model::Package> packs;  // most recently picked first
  mpz_class money;
  mpz_class load;
  mpz_class score;
  std::shared_ptr<io::TextStream> handle;
  bool pushed = false;
  std::optional<std::string> death;
  std::vector<model::Event> events;  // in the order they happened, oldest first
  mpz_class capacity;
};
using RobotPtr = std::shared_ptr<Robot>;

// A robot at `config.init` with `config.fuel` money and `config.capacity`,
// whose events hold one Spawned at its start square. No input or output.
template <class M, class P>
RobotPtr newRobot(const model::BasicConfig<M, P>& config, std::int32_t uid,
                  std::shared_ptr<io::TextStream> handle) {
  auto r = std::make_shared<Robot>();
  r->uid = uid;
  r->pos = config.init;
  r->money = config.fuel;
  r->capacity = config.capacity;
  r->handle = std::move(handle);
  r->events.push_back(model::Spawned{config.init});
  return r;
}

// The robot's side of a pick: true when the package fits its capacity and
// was taken (Picked recorded), false with BadPick recorded otherwise.
bool pickPackage(Robot& r, const model::Package& pkg);
// The robot's side of a drop: none (BadDrop recorded) when it carries no
// such package; otherwise (delivered, package) with Delivered or Dropped.
std::optional<std::pair<bool, model::Package>> dropPackage(Robot& r, std::int32_t id);

// Kills the robot unless it is dead: records the reason, then Died, then
// writes the four death lines and closes the stream. An input/output failure
// while writing or closing releases the connection at once and goes no
// further.
void killRobot(Robot& r, std::string_view reason);
// The failure handler of killRobot, the same as ignoreIOErrors: runs `f`,
// an input/output failure ends it quietly, any other failure passes. Returns
// whether `f` ran to its end.
template <class F>
bool ignoreDeathIOErrors(F&& f) {
  return ignoreIOErrors(std::forward<F>(f));
}
// "Robot <uid> died.\n*** Reason: ...\n*** Score : ...\n*** Money : ..."
// (no final line feed: killRobot writes it separately).
std::string deathReport(std::int32_t uid, std::string_view reason, const mpz_class& score,
                        const mpz_class& money);

// One line to the robot's client, not flushed. A failed write kills the
// robot with "won't listen"; a dead robot's line is lost.
void tellRobot(Robot& r, std::string_view text);
// A line built once for many robots (its text ends with the line feed),
// queued by reference; the same failure handling.
void tellRobotShared(Robot& r, const io::SharedText& line);
void tellRobotNoNewline(Robot& r, std::string_view text);
// tellRobot (or tellRobotShared), then the robot's events are cleared and
// its pushed mark is taken off.
void tellRobotAndReset(Robot& r, std::string_view text);
void tellRobotSharedAndReset(Robot& r, const io::SharedText& line);

inline bool isAlive(const Robot& r) { return !r.death.has_value(); }
inline bool carriesNothing(const Robot& r) { return r.packs.empty(); }
inline bool isPushed(const Robot& r) { return r.pushed; }

// Event recorders.
void logMoved(Robot& r, model::Dir d);
void logPicked(Robot& r, std::int32_t id);
void logDropped(Robot& r, std::int32_t id);
void logDelivered(Robot& r, std::int32_t id);
void logWasPushed(Robot& r);
void logGoodPush(Robot& r);
void logBadPush(Robot& r);
void logBadDrop(Robot& r, std::int32_t id);
void logBadPick(Robot& r, std::int32_t id);

}  // namespace engine
