// A player's command and its reply line "<bid> Move N", "<bid> Pick 1 2",
// "<bid> Drop 3".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "engine/robot.h"
#include "io/io_error.h"
#include "model/board.h"

namespace engine {

struct Move { model::Dir dir; friend bool operator==(const Move&, const Move&) = default; };
struct Pick { std::vector<std::int32_t> ids; friend bool operator==(const Pick&, const Pick&) = default; };
struct Drop { std::vector<std::int32_t> ids; friend bool operator==(const Drop&, const Drop&) = default; };
using Command = std::variant<Move, Pick, Drop>;

struct Reply {
  mpz_class bid;
  Command command;
};
// Either the reason the reply is unusable ("Timed out", "<connection broke?>",
// "<line too long>" for 1 MiB without a line feed, or the line itself) or a reply.
using ReplyResult = std::variant<std::string, Reply>;

// The failure handler of getCommand: runs `f` (which yields a ReplyResult)
// and gives its result, or "<connection broke?>" when it raises an
// input/output failure; any other failure passes.
template <class F>
ReplyResult connectionBroke(F&& f) {
  try {
    return f();
  } catch (const io::IoError&) {
    return std::string("<connection broke?>");
  }
}

// Waits for and reads one reply line from the robot's stream. With a
// time-out, the first input must arrive within it and the rest of the line
// within a further time-out; without one nothing is bounded but the length.
ReplyResult getCommand(std::optional<std::int32_t> timeout, Robot& robot);
// The reply grammar over the words of a line: "<bid> Move <dir>" (words
// after the direction are ignored), "<bid> Pick <id>..." or "<bid> Drop
// <id>...". `readReply` walks the line itself and keeps no list of its words;
// `parseCommand` reads the same from the words already split.
std::optional<Reply> readReply(std::string_view line);
std::optional<Reply> parseCommand(const std::vector<std::string_view>& words);
std::optional<std::vector<std::int32_t>> readIds(const std::vector<std::string_view>& words);
// Words: maximal runs of non-white-space (blank, tab, LF, VT, FF, CR, 160).
std::vector<std::string_view> splitWords(std::string_view line);

// "Move N", "Pick [1,-3]", "Drop []"; in parentheses when prec > 10.
void showsCommand(std::string& out, int prec, const Command& c);

}  // namespace engine
