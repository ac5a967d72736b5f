// Squares and boards beyond what a game reads and sends: square text forms,
// rows, home bases, checked lookups and blank boards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/board.h"

namespace model {

inline bool eqGround(Ground a, Ground b) { return a == b; }
inline bool neGround(Ground a, Ground b) { return a != b; }
std::string showGround(Ground g);
void showsGroundList(std::string& out, const std::vector<Ground>& gs);
// One square from the first character, no white space skipped.
std::optional<std::pair<Ground, std::string_view>> readsGround(std::string_view text);
// The list form "[" squares "," ... "]" at the start of the text, each square
// read as readsGround reads it (right after the "[" or ",").
std::optional<std::vector<Ground>> readGroundList(std::string_view text);

std::string showRow(const std::vector<Ground>& row);
// Positions of the HomeBase squares, ordered by x, then y.
std::vector<Position> findHomeBases(const Board& board);
// Throws std::out_of_range off the board.
Ground groundAt(const Board& board, Position p);
// An n-by-n board of Plain squares (0 by 0 for n <= 0).
Board blankMap(std::int32_t n);

}  // namespace model
