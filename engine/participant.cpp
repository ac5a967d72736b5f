#include "engine/participant.h"

namespace engine {

std::pair<std::vector<RobotPtr>, std::vector<ConnectionPtr>> splitParticipants(
    const std::vector<Participant>& ps) {
  std::pair<std::vector<RobotPtr>, std::vector<ConnectionPtr>> out;
  // Nearly every participant is a player: one allocation instead of a
  // growing list.
  out.first.reserve(ps.size());
  for (const auto& p : ps) {
    if (const auto* player = std::get_if<PlayerJoined>(&p)) {
      out.first.push_back(player->robot);
    } else {
      out.second.push_back(std::get<ObserverJoined>(p).connection);
    }
  }
  return out;
}

bool refreshParticipants(std::vector<Participant>& ps) {
  // Entries are moved, not copied: a participant list is renewed every turn.
  std::vector<Participant> renewed;
  renewed.reserve(ps.size());
  bool changed = false;
  auto keep = [&](std::size_t i) {
    changed = changed || renewed.size() != i;
    renewed.push_back(std::move(ps[i]));
  };
  // A dead robot leaves with the packages it carries.
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const auto* player = std::get_if<PlayerJoined>(&ps[i]);
    if (player && isAlive(*player->robot)) keep(i);
  }
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const auto* observer = std::get_if<ObserverJoined>(&ps[i]);
    if (observer && isOpen(*observer->connection)) keep(i);
  }
  changed = changed || renewed.size() != ps.size();
  ps = std::move(renewed);
  return changed;
}

std::optional<Greeting> parseGreeting(model::Parser& p, int prec) {
  return model::readParens(p, prec, [](model::Parser& q, int pr) -> std::optional<Greeting> {
    if (q.takeWord("Player")) return Player{};
    if (q.takeWord("Observer")) return Observer{};
    // A constructor with fields reads only where it needs no parentheses.
    if (pr > 10 || !q.takeWord("StartAt")) return std::nullopt;
    auto x = model::readInt(q, 11);
    if (!x) return std::nullopt;
    // Both numbers are required: "StartAt 3" gives no greeting rather than one with y left at 0.
    auto y = model::readInt(q, 11);
    if (!y) return std::nullopt;
    return StartAt{*x, *y};
  });
}

std::optional<Greeting> readGreeting(std::string_view line) {
  return model::readFirst(greetingReader, line);
}

}  // namespace engine
