#include "engine/moves.h"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "io/check.h"

namespace engine {

namespace {

// One step in the direction; coordinates wrap like every machine integer.
model::Position stepFrom(model::Position p, model::Dir d) {
  const auto [dx, dy] = model::dirDelta(d);
  return {std::int32_t(std::uint32_t(p.x) + std::uint32_t(dx)),
          std::int32_t(std::uint32_t(p.y) + std::uint32_t(dy))};
}

}  // namespace

void runCommand(Game& game, Robot& robot, const Command& command) {
  // Tested when the command's turn comes: a robot killed or pushed by an
  // earlier command of the turn loses its own.
  if (!isAlive(robot) || robot.pushed) return;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Move>) {
          pushMove(game, robot, c.dir);
        } else if constexpr (std::is_same_v<C, Pick>) {
          for (std::int32_t id : c.ids) boardPick(game, robot, id);
        } else {
          for (std::int32_t id : c.ids) boardDrop(game, robot, id);
        }
      },
      command);
}

bool pushMove(Game& game, Robot& robot, model::Dir d) {
  const model::Position target = stepFrom(robot.pos, d);
  if (!isPassable(game.board, target)) return false;
  // The living robots on the target as they stand now (the index changes as
  // robots step), kept on one stack that the nested pushes of a chain share,
  // so that a pile of robots costs no allocation per push. Plain pointers:
  // the participant list keeps every robot alive through the turn.
  static thread_local std::vector<Robot*> stack;
  const std::size_t base = stack.size();
  struct Pop {
    std::size_t base;
    ~Pop() { stack.resize(base); }
  } pop{base};
  for (const RobotPtr& r : game.playersOn(target))
    if (isAlive(*r)) stack.push_back(r.get());
  const std::size_t count = stack.size() - base;
  auto here = [base](std::size_t i) -> Robot& { return *stack[base + i]; };
  if (count == 0) {
    stepRobot(game, d, robot);
    return true;
  }
  // The first robot is pushed through the whole chain beyond; the others on
  // the square are pushed only once that chain is done.
  const bool ok = pushRobots(game, d, here(0));
  for (std::size_t i = 1; i < count; ++i) pushedRobot(game, here(i));
  if (!ok) {
    logBadPush(robot);
    return false;
  }
  logGoodPush(robot);
  // The first robot's move found the square beyond passable; the others
  // follow it there without a further test, then the mover steps.
  for (std::size_t i = 1; i < count; ++i) stepRobot(game, d, here(i));
  stepRobot(game, d, robot);
  return true;
}

bool pushRobots(Game& game, model::Dir d, Robot& robot) {
  pushedRobot(game, robot);
  return pushMove(game, robot, d);
}

void pushedRobot(Game& game, Robot& robot) {
  markPushed(robot);
  // The newest package is put down where the robot stands before it moves.
  if (!robot.packs.empty()) boardDrop(game, robot, robot.packs.front().uid);
}

void markPushed(Robot& robot) {
  logWasPushed(robot);
  robot.pushed = true;
}

void stepRobot(Game& game, model::Dir d, Robot& robot) {
  game.moveRobot(robot, stepFrom(robot.pos, d));
  if (isLethalAt(game.board, robot.pos)) killRobot(robot, "Stepped on lethal");
  logMoved(robot, d);
}

std::vector<RobotPtr> robotsAt(const Game& game, model::Position p) {
  std::vector<RobotPtr> living;
  for (const RobotPtr& r : game.playersOn(p)) {
    CHECK_MSG(r->pos == p, "the square index holds a robot that stands elsewhere");
    if (isAlive(*r)) living.push_back(r);
  }
  return living;
}

}  // namespace engine
