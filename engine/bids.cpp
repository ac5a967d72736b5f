#include "engine/bids.h"

#include <algorithm>

#include "engine/game.h"
#include "model/config.h"
#include "model/literal.h"
#include "model/random.h"

namespace engine {

namespace {

int sign(int c) { return (c > 0) - (c < 0); }

}  // namespace

std::vector<AcceptedBid> validateBids(std::vector<std::pair<RobotPtr, ReplyResult>> replies) {
  std::vector<AcceptedBid> accepted;
  accepted.reserve(replies.size());
  mpz_class cost;  // one integer for every bid's cost, not one allocated per bid
  // Each pair is settled before the next is looked at, so deaths and
  // payments happen in participant order. A robot that died earlier in the
  // turn has an unusable reply, and killing it again changes nothing.
  for (auto& [robot, result] : replies) {
    if (auto* error = std::get_if<std::string>(&result)) {
      killRobot(*robot, "Bad reply: " + *error);
      continue;
    }
    auto& reply = std::get<Reply>(result);
    if (reply.bid == 0) {
      killRobot(*robot, "Bid 0");
      continue;
    }
    mpz_abs(cost.get_mpz_t(), reply.bid.get_mpz_t());
    if (robot->money < cost) {
      killRobot(*robot, "Bid too much");
      continue;
    }
    robot->money -= cost;
    accepted.push_back(
        AcceptedBid{std::move(robot), std::move(reply.bid), 0, std::move(reply.command)});
  }
  for (auto it = accepted.rbegin(); it != accepted.rend(); ++it) it->tieBreak = model::drawInt32();
  return accepted;
}

int compareBids(const AcceptedBid& a, const AcceptedBid& b) {
  // The operands are swapped so that the higher bid yields a negative result: for a = 12 and b =
  // -4, cmp(-4, 12) is below zero and a runs first.
  if (int c = cmp(b.bid, a.bid); c != 0) return sign(c);
  // Comparing instead of subtracting avoids overflow when the two numbers lie far apart in the
  // 32-bit range.
  return (b.tieBreak > a.tieBreak) - (b.tieBreak < a.tieBreak);
}

std::vector<std::pair<RobotPtr, Command>> orderBids(std::vector<AcceptedBid> bids) {
  // Sorting pointers moves one word per step instead of a whole bid (robot,
  // integer and command).
  std::vector<AcceptedBid*> order;
  order.reserve(bids.size());
  for (auto& b : bids) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [](const AcceptedBid* a, const AcceptedBid* b) {
    return compareBids(*a, *b) < 0;
  });
  std::vector<std::pair<RobotPtr, Command>> ordered;
  ordered.reserve(bids.size());
  for (AcceptedBid* b : order) ordered.emplace_back(std::move(b->robot), std::move(b->command));
  return ordered;
}

std::string bidsLine(const std::vector<AcceptedBid>& bids) {
  std::string out;
  model::showsList(out, bids, [](std::string& o, const AcceptedBid& b) {
    o += '(';
    model::showsInt(o, 0, b.robot->uid);
    o += ',';
    model::showsInteger(o, 0, b.bid);
    o += ',';
    showsCommand(o, 0, b.command);
    o += ')';
  });
  return out;
}

void logBids(Game& game, const std::vector<AcceptedBid>& bids) {
  game.reportBuilt(model::Verbosity::Normal, [&] { return bidsLine(bids); });
}

}  // namespace engine
