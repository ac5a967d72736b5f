// Geometry of the game: directions, positions, squares, the board and its
// two text forms (the map file's lines and the map text sent to clients).
// Everything here is an immutable value; any thread may read a Board.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/literal.h"

namespace model {

enum class Dir : std::uint8_t { N = 0, E = 1, S = 2, W = 3 };

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
  // Ordered by x, then y: the order of the ground-package line.
  friend auto operator<=>(const Position&, const Position&) = default;
};

struct PositionHash {
  std::size_t operator()(const Position& p) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(p.x)) << 32) |
                                      std::uint32_t(p.y));
  }
};

enum class Ground : std::uint8_t { Plain, Lethal, Wall, HomeBase };

// The unit step of a direction: N (0,1), E (1,0), S (0,-1), W (-1,0).
template <class T = std::int32_t>
constexpr std::pair<T, T> dirDelta(Dir d) {
  switch (d) {
    case Dir::N: return {T(0), T(1)};
    case Dir::E: return {T(1), T(0)};
    case Dir::S: return {T(0), T(-1)};
    case Dir::W: return {T(-1), T(0)};
  }
  return {T(0), T(0)};
}

// The direction's letter, at every precedence.
void showsDir(std::string& out, Dir d);
// The literal-syntax reader: a word exactly "N", "E", "S" or "W", in any
// number of parentheses.
std::optional<Dir> parseDir(Parser& p, int prec);
inline constexpr auto dirReader = [](Parser& p, int prec) { return parseDir(p, prec); };
// The number of a direction: N 0, E 1, S 2, W 3.
int dirTag(Dir d);

// The square's character in map text: '.', '~', '#' or '@'.
char groundChar(Ground g);

// An immutable grid of squares with bounds (1,1)..(w,h); w may be 0, h >= 1.
class Board {
 public:
  Board() = default;
  // `squares` row-major from (1,1): row 1 first, each row from x = 1. It
  // must hold exactly width*height squares (checked).
  Board(std::int32_t width, std::int32_t height, std::vector<Ground> squares);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool contains(Position p) const {
    return p.x >= 1 && p.x <= width_ && p.y >= 1 && p.y <= height_;
  }
  // The square at p; p must lie on the board.
  Ground at(Position p) const { return squares_[index(p)]; }
  // Index of p into a width*height array, row-major from (1,1).
  std::size_t index(Position p) const {
    return std::size_t(p.y - 1) * std::size_t(width_) + std::size_t(p.x - 1);
  }
  std::size_t size() const { return squares_.size(); }

  friend bool operator==(const Board&, const Board&) = default;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<Ground> squares_;
};

// The board of a map file's lines (bottom row last), or none.
std::optional<Board> makeMap(const std::vector<std::string_view>& lines);
// Splits at each line feed; a final line feed starts no further line.
std::vector<std::string_view> splitLines(std::string_view text);
std::optional<Board> parseMap(std::string_view text);
// The first n characters of a line as squares; none when the line is
// shorter or one of them is not a square's character.
std::optional<std::vector<Ground>> parseRow(std::size_t n, std::string_view line);
// "w h", a line feed, then the rows from row 1 up, separated by line feeds,
// none at the end.
std::string showMap(const Board& board);

// Position text "(x,y)", both numbers at precedence 0.
void showsPosition(std::string& out, Position p);
std::string showPosition(Position p);
std::optional<Position> parsePosition(Parser& p, int prec);
inline constexpr auto positionReader = [](Parser& p, int prec) { return parsePosition(p, prec); };

}  // namespace model
