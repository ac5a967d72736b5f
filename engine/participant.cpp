#include "engine/participant.h"

namespace engine {

std::pair<std::vector<RobotPtr>, std::vector<ConnectionPtr>> splitParticipants(
    const std::vector<Participant>& ps) {
  std::pair<std::vector<RobotPtr>, std::vector<ConnectionPtr>> out;
  for (const auto& p : ps) {
    if (const auto* player = std::get_if<PlayerJoined>(&p)) {
      out.first.push_back(player->robot);
    } else {
      out.second.push_back(std::get<ObserverJoined>(p).connection);
    }
  }
  return out;
}

void refreshParticipants(std::vector<Participant>& ps) {
  auto [robots, connections] = splitParticipants(ps);
  // A dead robot leaves with the packages it carries.
  auto living = filterIO([](const RobotPtr& r) { return isAlive(*r); }, robots);
  auto open = filterIO([](const ConnectionPtr& c) { return isOpen(*c); }, connections);
  std::vector<Participant> renewed;
  renewed.reserve(living.size() + open.size());
  for (auto& r : living) renewed.push_back(PlayerJoined{std::move(r)});
  for (auto& c : open) renewed.push_back(ObserverJoined{std::move(c)});
  ps = std::move(renewed);
}

std::optional<Greeting> parseGreeting(model::Parser& p, int prec) {
  return model::readParens(p, prec, [](model::Parser& q, int pr) -> std::optional<Greeting> {
    if (q.takeWord("Player")) return Player{};
    if (q.takeWord("Observer")) return Observer{};
    // A constructor with fields reads only where it needs no parentheses.
    if (pr > 10 || !q.takeWord("StartAt")) return std::nullopt;
    auto x = model::readInt(q, 11);
    if (!x) return std::nullopt;
    auto y = model::readInt(q, 11);
    if (!y) return std::nullopt;
    return StartAt{*x, *y};
  });
}

std::optional<Greeting> readGreeting(std::string_view line) {
  return model::readFirst(greetingReader, line);
}

}  // namespace engine
