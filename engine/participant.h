// Members of a game, and a client's greeting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/connection.h"
#include "engine/robot.h"
#include "model/literal.h"

namespace engine {

struct PlayerJoined { RobotPtr robot; };
struct ObserverJoined { ConnectionPtr connection; };
using Participant = std::variant<PlayerJoined, ObserverJoined>;

// The robots and the connections of a participant list, each in list order.
std::pair<std::vector<RobotPtr>, std::vector<ConnectionPtr>> splitParticipants(
    const std::vector<Participant>& ps);
// The living players, then the open observers, each in their order.
// Returns whether the list changed: an entry left or moved.
bool refreshParticipants(std::vector<Participant>& ps);
inline bool isOpen(const Connection& c) { return c.open; }

// The elements for which `pred` holds, in list order; the predicate runs
// once per element, in order.
template <class T, class Pred>
std::vector<T> filterIO(Pred pred, const std::vector<T>& items) {
  std::vector<T> out;
  for (const auto& item : items)
    if (pred(item)) out.push_back(item);
  return out;
}

struct Player { friend bool operator==(const Player&, const Player&) = default; };
struct Observer { friend bool operator==(const Observer&, const Observer&) = default; };
struct StartAt {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const StartAt&, const StartAt&) = default;
};
using Greeting = std::variant<Player, Observer, StartAt>;

// "Player", "Observer" or "StartAt" x y, in any parentheses.
std::optional<Greeting> parseGreeting(model::Parser& p, int prec);
inline constexpr auto greetingReader = [](model::Parser& p, int prec) {
  return parseGreeting(p, prec);
};
// readFirst of the greeting reader: whatever follows the greeting is ignored.
std::optional<Greeting> readGreeting(std::string_view line);

}  // namespace engine
