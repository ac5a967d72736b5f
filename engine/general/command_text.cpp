/*
 * Turns commands into text and back: the writers use showsCommand at precedence 0, and
 * parseCommandValue reads that form from a parser.
 */
#include "engine/general/command_text.h"

#include <utility>

namespace engine {

std::string showCommand(const Command& c) {
  std::string out;
  showsCommand(out, 0, c);
  return out;
}

void showsCommandList(std::string& out, const std::vector<Command>& cs) {
  model::showsList(out, cs, [](std::string& o, const Command& c) { showsCommand(o, 0, c); });
}

// A bare "Move N" is refused at precedence 11, where showsCommand would have put parentheses round
// it.
std::optional<Command> parseCommandValue(model::Parser& p, int prec) {
  return model::readParens(p, prec, [](model::Parser& q, int pr) -> std::optional<Command> {
    // Every alternative has a field: none reads as a field itself.
    if (pr > 10) return std::nullopt;
    if (q.takeWord("Move")) {
      auto d = model::parseDir(q, 11);
      if (!d) return std::nullopt;
      return Move{*d};
    }
    // One advance below steps over whichever of the two words was found, so `pick` has to remember
    // which it was.
    const bool pick = q.atWord("Pick");
    if (!pick && !q.atWord("Drop")) return std::nullopt;
    q.advance();
    auto ids = model::readList(q, 11, model::intReader);
    if (!ids) return std::nullopt;
    if (pick) return Pick{std::move(*ids)};
    return Drop{std::move(*ids)};
  });
}

std::tuple<std::int32_t, mpz_class, Command> bidLogEntry(const AcceptedBid& a) {
  return {a.robot->uid, a.bid, a.command};
}

}  // namespace engine
