#include "engine/robot.h"

#include "io/capacity.h"
#include "model/literal.h"
#include "model/util.h"

namespace engine {

bool pickPackage(Robot& r, const model::Package& pkg) {
  // Only the sum is tested: a weight of 0 fits a full robot, a negative
  // weight lowers the load.
  mpz_class newLoad = r.load + pkg.weight;
  if (newLoad > r.capacity) {
    logBadPick(r, pkg.uid);
    return false;
  }
  r.packs.insert(r.packs.begin(), pkg);
  r.load = std::move(newLoad);
  logPicked(r, pkg.uid);
  return true;
}

std::optional<std::pair<bool, model::Package>> dropPackage(Robot& r, std::int32_t id) {
  // Most recently picked first: of two packages with one identifier, the
  // newer goes.
  auto found = model::extractFirst([id](const model::Package& p) { return p.uid == id; }, r.packs);
  if (!found) {
    logBadDrop(r, id);
    return std::nullopt;
  }
  auto& [pkg, others] = *found;
  r.packs = std::move(others);
  r.load -= pkg.weight;
  if (r.pos == pkg.dest) {
    r.score += pkg.weight;
    logDelivered(r, id);
    return std::pair{true, std::move(pkg)};
  }
  logDropped(r, id);
  return std::pair{false, std::move(pkg)};
}

void killRobot(Robot& r, std::string_view reason) {
  if (r.death) return;
  // The reason is recorded before anything is written, so a failing write
  // still leaves the robot dead.
  r.death = std::string(reason);
  r.events.push_back(model::Died{*r.death, r.score, r.money});
  const bool delivered = !r.handle->isClosed() && ignoreDeathIOErrors([&] {
    r.handle->writeLine(deathReport(r.uid, *r.death, r.score, r.money));
    // Closing flushes: the death lines leave with it, or go on in the
    // background for a client that reads slowly.
    r.handle->close();
  });
  // The client has gone. Release the descriptor now rather than when the
  // robot is discarded; a close after a failure does not wait.
  if (!delivered) ignoreDeathIOErrors([&] { r.handle->close(); });
}

std::string deathReport(std::int32_t uid, std::string_view reason, const mpz_class& score,
                        const mpz_class& money) {
  std::string out = "Robot ";
  out += model::showInt(uid);
  out += " died.\n*** Reason: ";
  out += reason;
  out += "\n*** Score : ";
  out += score.get_str();
  out += "\n*** Money : ";
  out += money.get_str();
  return out;
}

namespace {

// Runs the write unless the stream has gone (a dead robot's): a failed or
// impossible write kills the robot with "won't listen".
template <class Write>
void tellGuarded(Robot& r, Write&& write) {
  bool failed = r.handle->isClosed();
  if (!failed) {
    try {
      write(*r.handle);
    } catch (const io::IoError&) {
      failed = true;
    }
  }
  // Outside the guarded write: a failure inside killRobot is its own.
  if (failed) killRobot(r, "won't listen");
}

void resetTurnMarks(Robot& r) {
  // A robot at the bottom of a pile may record hundreds of events in one
  // turn; it gives that room back instead of keeping it for every turn.
  constexpr std::size_t kKeptEventCapacity = 64;
  r.events.clear();
  io::giveBackCapacity(r.events, kKeptEventCapacity);
  r.pushed = false;
}

}  // namespace

void tellRobot(Robot& r, std::string_view text) {
  tellGuarded(r, [&](io::TextStream& s) { s.writeLine(text); });
}

void tellRobotShared(Robot& r, const io::SharedText& line) {
  tellGuarded(r, [&](io::TextStream& s) { s.writeShared(line); });
}

void tellRobotNoNewline(Robot& r, std::string_view text) {
  tellGuarded(r, [&](io::TextStream& s) { s.write(text); });
}

void tellRobotAndReset(Robot& r, std::string_view text) {
  tellRobot(r, text);
  resetTurnMarks(r);
}

void tellRobotSharedAndReset(Robot& r, const io::SharedText& line) {
  tellRobotShared(r, line);
  resetTurnMarks(r);
}

void logMoved(Robot& r, model::Dir d) { r.events.push_back(model::Moved{d}); }
void logPicked(Robot& r, std::int32_t id) { r.events.push_back(model::Picked{id}); }
void logDropped(Robot& r, std::int32_t id) { r.events.push_back(model::Dropped{id}); }
void logDelivered(Robot& r, std::int32_t id) { r.events.push_back(model::Delivered{id}); }
void logWasPushed(Robot& r) { r.events.push_back(model::WasPushed{}); }
void logGoodPush(Robot& r) { r.events.push_back(model::GoodPush{}); }
void logBadPush(Robot& r) { r.events.push_back(model::BadPush{}); }
void logBadDrop(Robot& r, std::int32_t id) { r.events.push_back(model::BadDrop{id}); }
void logBadPick(Robot& r, std::int32_t id) { r.events.push_back(model::BadPick{id}); }

}  // namespace engine
