// What happened to a robot, with its two text forms: the short token of the
// players' report line and the full text of the observers' events line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "model/board.h"

namespace model {

struct Moved { Dir dir; friend bool operator==(const Moved&, const Moved&) = default; };
struct Picked { std::int32_t id; friend bool operator==(const Picked&, const Picked&) = default; };
struct Dropped { std::int32_t id; friend bool operator==(const Dropped&, const Dropped&) = default; };
struct Delivered { std::int32_t id; friend bool operator==(const Delivered&, const Delivered&) = default; };
struct Spawned { Position pos; friend bool operator==(const Spawned&, const Spawned&) = default; };
struct BadPick { std::int32_t id; friend bool operator==(const BadPick&, const BadPick&) = default; };
struct BadDrop { std::int32_t id; friend bool operator==(const BadDrop&, const BadDrop&) = default; };
struct WasPushed { friend bool operator==(const WasPushed&, const WasPushed&) = default; };
struct BadPush { friend bool operator==(const BadPush&, const BadPush&) = default; };
struct GoodPush { friend bool operator==(const GoodPush&, const GoodPush&) = default; };
// A death is recorded once per robot, while pushes record an event on every
// robot of a pile; its text and integers are kept out of line, so that every
// event stays small.
class Died {
 public:
  Died(std::string reason, mpz_class score, mpz_class money)
      : details_(std::make_shared<const Details>(
            Details{std::move(reason), std::move(score), std::move(money)})) {}
  const std::string& reason() const { return details_->reason; }
  const mpz_class& score() const { return details_->score; }
  const mpz_class& money() const { return details_->money; }
  friend bool operator==(const Died& a, const Died& b) {
    return a.reason() == b.reason() && a.score() == b.score() && a.money() == b.money();
  }

 private:
  struct Details {
    std::string reason;
    mpz_class score;
    mpz_class money;
  };
  std::shared_ptr<const Details> details_;
};

// Alternatives in tag order 0..10.
using Event = std::variant<Moved, Picked, Dropped, Delivered, Spawned, BadPick, BadDrop,
                           WasPushed, BadPush, GoodPush, Died>;
// Every push records an event on each robot of the pile, so an event stays a
// few words.
static_assert(sizeof(Event) <= 4 * sizeof(void*));

// Event token: "N", "P 12", "D 7", "X 3 Y 7", or empty.
void renderEventTo(std::string& out, const Event& e);

// Full text at a precedence (0 alone or in a list, 11 as a field): "Moved N",
// "Picked (-3)", "Spawned (1,-2)", "Died \"reason\" 10 (-5)", "WasPushed"; the
// alternatives with fields in parentheses when prec > 10.
void showsEvent(std::string& out, int prec, const Event& e);
// "[" events at precedence 0 "," ... "]" in the order given.
void showEvents(std::string& out, const std::vector<Event>& events);

}  // namespace model
