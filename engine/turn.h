// One turn of a game, and the texts of its lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "engine/robot.h"
#include "model/event.h"

namespace engine {

// Package lines, replies, bids, commands, the game-over rule, the observer
// lines and the report line. Runs in the thread that plays the game. A
// client's input/output failure kills that robot or closes that observer;
// any other failure (a failing log write, an inconsistent board) leaves the
// turn to the caller. Marks the game's square index stale at its start and
// after renewing the participant list.
void playTurn(Game& game);

// uid, destination x and y, weight of each package in list order.
std::vector<std::string> packageWords(const std::vector<model::Package>& pkgs);
// The package line: packageWords joined by single blanks ("" for none).
std::string packageLine(const std::vector<model::Package>& pkgs);
std::vector<std::pair<std::int32_t, model::Position>> robotPositions(
    const std::vector<RobotPtr>& robots);
// "[((1,2),3),((4,1),1)]", squares in map order.
std::string showPackageMap(const GroundMap& groundMap);
// "[(2,(1,1)),(1,(4,3))]", in list order.
std::string positionsLine(const std::vector<RobotPtr>& robots);
// "[(1,[Spawned (1,1),Moved N]),(2,[])]", events oldest first.
std::string eventsLine(const std::vector<RobotPtr>& robots);

// Each robot's uid with a copy of its events as they are at the call, oldest
// first, in list order.
std::vector<std::pair<std::int32_t, std::vector<model::Event>>> robotEventLists(
    const std::vector<RobotPtr>& robots);
// Each robot's events as stored at the call (oldest first), in list order.
std::vector<std::vector<model::Event>> turnEvents(const std::vector<RobotPtr>& robots);

// "#<uid>" then the tokens of the events (oldest first), joined by blanks.
std::string robotReport(std::int32_t uid, const std::vector<model::Event>& events);
// The robotReport texts joined by blanks; events oldest first.
std::string reportLine(
    const std::vector<std::pair<std::int32_t, std::vector<model::Event>>>& pairs);

// killRobot "Game over" on each robot, in order (the dead stay untouched).
void endGameDeaths(const std::vector<RobotPtr>& robots);
void closeObservers(const std::vector<ConnectionPtr>& connections);
// No living player of the list carries a package.
bool allCarryNothing(const std::vector<Participant>& participants);
bool allCarryNothing(const Game& game);
// No package on the ground (looked at first) and none carried by the living.
bool isGameOver(const std::vector<Participant>& participants, const GroundMap& groundMap);
bool isGameOver(const Game& game);

// The observer lines through the game's report: the ground-package line
// of the current groundMap and the positions line (Verbose), the events
// line (Normal).
void logPackageMap(Game& game);
void logPositions(Game& game, const std::vector<RobotPtr>& robots);
void logTurnEvents(Game& game, const std::vector<RobotPtr>& robots);

// True when `pred` holds for every element; stops at the first false.
template <class T, class Pred>
bool allIO(Pred pred, const std::vector<T>& items) {
  for (const auto& item : items)
    if (!pred(item)) return false;
  return true;
}

}  // namespace engine
