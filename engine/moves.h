// Running accepted commands: moves with pushes, picks and drops.
#pragma once

#include <utility>
#include <vector>

#include "engine/command.h"
#include "engine/game.h"
#include "engine/robot.h"

namespace engine {

// The moves run in the thread that plays the game. They find robots through
// the game's square index (see Game) and keep it in step as robots move.

// Runs one accepted command; does nothing for a dead or pushed robot. A Pick
// or Drop tries every identifier in order.
void runCommand(Game& game, Robot& robot, const Command& command);
// The same for one entry of orderBids.
inline void runCommand(Game& game, const std::pair<RobotPtr, Command>& entry) {
  runCommand(game, *entry.first, entry.second);
}
// The robot tries to step one square, pushing the living robots on the
// target along a chain of occupied squares. True when it moved (even onto a
// lethal square, where it dies); false against a wall, the board's edge or
// a chain that ends at one, when nobody moves.
bool pushMove(Game& game, Robot& robot, model::Dir d);
// pushedRobot, then pushMove of the pushed robot.
bool pushRobots(Game& game, model::Dir d, Robot& robot);
// WasPushed, the pushed mark, and the drop of the newest package on the
// square the robot stands on (a delivery when it is that package's
// destination).
void pushedRobot(Game& game, Robot& robot);
// WasPushed and the pushed mark, without a drop.
void markPushed(Robot& robot);
// Moves the robot one square through the game (the caller has tested the
// target), kills on a lethal square with "Stepped on lethal", then records
// Moved.
void stepRobot(Game& game, model::Dir d, Robot& robot);
// The living players on the square, in participant order.
std::vector<RobotPtr> robotsAt(const Game& game, model::Position p);

}  // namespace engine
