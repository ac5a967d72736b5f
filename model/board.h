// Geometry of the game: directions, positions, squares, the board and its
// two text forms (the map file's lines and the map text sent to clients).
// Everything here is an immutable value; any thread may read a Board.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/literal.h"
#include "model/steps.h"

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

// Text forms of directions: the letter, at every precedence.
void showsDir(std::string& out, Dir d);
std::string showDir(Dir d);
void showsDirList(std::string& out, const std::vector<Dir>& ds);
// The literal-syntax reader: a word exactly "N", "E", "S" or "W", in any
// number of parentheses.
std::optional<Dir> parseDir(Parser& p, int prec);
inline constexpr auto dirReader = [](Parser& p, int prec) { return parseDir(p, prec); };
// The direction and the text after it.
std::optional<std::pair<Dir, std::string_view>> readDir(std::string_view text);

// Directions as an enumeration. The errors are std::out_of_range with the
// system's texts ("toEnum{Dir}: tag (4) is outside of enumeration's range (0,3)").
int dirTag(Dir d);
Dir dirFromTag(int tag);
Dir nextDir(Dir d);
Dir prevDir(Dir d);
std::vector<Dir> dirsFrom(Dir from);                         // from .. W
std::vector<Dir> dirsFromTo(Dir from, Dir to);               // empty when to < from
// from, then + (then - from) steps, up to W (or down to N). A step of 0
// repeats `from` without end: `limit` bounds how many are given.
std::vector<Dir> dirsFromThen(Dir from, Dir then, std::size_t limit = 64);
std::vector<Dir> dirsFromThenTo(Dir from, Dir then, Dir to, std::size_t limit = 64);

// Random directions from a given generator, and from the process-wide one
// (model/random.h). randomDirIn draws between the numbers of lo and hi, both
// included, in either order.
Dir randomDir(std::mt19937& gen);
Dir randomDirIn(Dir lo, Dir hi, std::mt19937& gen);
Dir randomDir();
Dir randomDirIn(Dir lo, Dir hi);
// The endless sequences of successive draws of each kind from `gen`, which
// must outlive them.
Draws<Dir> randomDirs(std::mt19937& gen);
Draws<Dir> randomDirsIn(Dir lo, Dir hi, std::mt19937& gen);

// Squares.
char groundChar(Ground g);
inline bool eqGround(Ground a, Ground b) { return a == b; }
inline bool neGround(Ground a, Ground b) { return a != b; }
std::string showGround(Ground g);
void showsGroundList(std::string& out, const std::vector<Ground>& gs);
// One square from the first character, no white space skipped.
std::optional<std::pair<Ground, std::string_view>> readsGround(std::string_view text);
// The list form "[" squares "," ... "]" at the start of the text, each square
// read as readsGround reads it (right after the "[" or ",").
std::optional<std::vector<Ground>> readGroundList(std::string_view text);

// An immutable grid of squares with bounds (1,1)..(w,h); w may be 0, h >= 1.
class Board {
 public:
  Board() = default;
  // `squares` row-major from (1,1): row 1 first, each row from x = 1. Aborts
  // unless it holds exactly width*height squares.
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
std::string showRow(const std::vector<Ground>& row);
// "w h", a line feed, then the rows from row 1 up, separated by line feeds,
// none at the end.
std::string showMap(const Board& board);

// Positions of the HomeBase squares, ordered by x, then y.
std::vector<Position> findHomeBases(const Board& board);
// Throws std::out_of_range off the board.
Ground groundAt(const Board& board, Position p);
// An n-by-n board of Plain squares (0 by 0 for n <= 0).
Board blankMap(std::int32_t n);

// File forms. readMapFile gives parseMap of the file's whole text;
// writeMapFile creates or empties the file and writes showMap's text with no
// line feed after it. A file that cannot be opened, read or written throws
// std::system_error (a std::runtime_error) naming the file.
std::optional<Board> readMapFile(const std::string& path);
void writeMapFile(const std::string& path, const Board& board);

// Position text "(x,y)", both numbers at precedence 0.
void showsPosition(std::string& out, Position p);
std::string showPosition(Position p);
std::optional<Position> parsePosition(Parser& p, int prec);
inline constexpr auto positionReader = [](Parser& p, int prec) { return parsePosition(p, prec); };

}  // namespace model
