// Checking, paying and ordering a turn's bids.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "engine/command.h"
#include "engine/robot.h"

namespace engine {

class Game;

struct AcceptedBid {
  RobotPtr robot;
  mpz_class bid;
  std::int32_t tieBreak = 0;
  Command command;
};

// In list order: kills robots with unusable replies ("Bad reply: ..."),
// a bid of 0 ("Bid 0") or one above their money ("Bid too much"), pays the
// others at once; then draws tie-break numbers from the last accepted back
// to the first. Returns the accepted bids in list order.
std::vector<AcceptedBid> validateBids(std::vector<std::pair<RobotPtr, ReplyResult>> replies);
// Highest bid first, equal bids by higher tie-break; stable otherwise.
std::vector<std::pair<RobotPtr, Command>> orderBids(std::vector<AcceptedBid> bids);
// Negative: a runs before b; positive: b before a; 0: keep list order.
int compareBids(const AcceptedBid& a, const AcceptedBid& b);
// "[(1,12,Move N),(3,-4,Pick [7,2])]", in the order given.
std::string bidsLine(const std::vector<AcceptedBid>& bids);
void logBids(Game& game, const std::vector<AcceptedBid>& bids);

}  // namespace engine
