// The server's configuration record and its enumerations.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "model/board.h"
#include "model/package.h"

namespace model {

// The port the server listens on unless the command line names another.
inline constexpr std::uint16_t kDefaultPort = 20005;

enum class Verbosity : std::uint8_t { Quiet = 0, Normal = 1, Verbose = 2 };
// Levels compare in the order Quiet < Normal < Verbose (built-in enum order).

struct RobotSpec {
  std::int32_t uid = 0;
  Position start;
  std::string command;
  friend bool operator==(const RobotSpec&, const RobotSpec&) = default;
};

struct Continuous { friend bool operator==(const Continuous&, const Continuous&) = default; };
struct OneGame { std::int32_t players; friend bool operator==(const OneGame&, const OneGame&) = default; };
struct GameSeries { std::int32_t players; friend bool operator==(const GameSeries&, const GameSeries&) = default; };
struct Robots { std::vector<RobotSpec> specs; friend bool operator==(const Robots&, const Robots&) = default; };
using GameMode = std::variant<Continuous, OneGame, GameSeries, Robots>;

// The record in its two forms: `MapT`/`PacksT` are the optional file names
// while the options are read (`OptionsConfig`), then the parsed board and
// entry list (`Config`).
template <class MapT, class PacksT>
struct BasicConfig {
  std::uint16_t port = kDefaultPort;
  GameMode mode = Continuous{};
  MapT map{};
  PacksT packs{};
  mpz_class fuel = 5000;
  mpz_class capacity = 50;
  Position init{1, 1};
  std::vector<Position> inits;
  Verbosity verbosity = Verbosity::Normal;
  std::optional<std::int32_t> timeout;

  // The same configuration with the two file fields replaced.
  template <class M, class P>
  BasicConfig<M, P> withFiles(M newMap, P newPacks) const {
    return BasicConfig<M, P>{port,     mode,  std::move(newMap), std::move(newPacks),
                             fuel,     capacity, init,           inits,
                             verbosity, timeout};
  }
};

using OptionsConfig = BasicConfig<std::optional<std::string>, std::optional<std::string>>;
using Config = BasicConfig<Board, EntryList>;

}  // namespace model
