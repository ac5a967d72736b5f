/*
 * Converts directions, squares, whole maps and positions between values and text. Map file text
 * has its top row first, while a Board stores row 1, the bottom one, first, so makeMap and
 * parseMap reverse the line order and showMap writes rows in storage order. Malformed map text
 * gives an empty optional; the Board constructor checks its sizes instead, which both map readers
 * have already made consistent.
 */
#include "model/board.h"

#include <limits>

#include "io/check.h"

namespace model {
namespace {

// Inverse of groundChar: the two switches must change together. A carriage return is no square, so
// a map with CR LF line ends is rejected.
std::optional<Ground> groundOfChar(char c) {
  switch (c) {
    case '.': return Ground::Plain;
    case '~': return Ground::Lethal;
    case '#': return Ground::Wall;
    case '@': return Ground::HomeBase;
    default: return std::nullopt;
  }
}

}  // namespace

// The letters must stand in the order of Dir's numbers, since dirTag is the index: Dir::S is 2 and
// gives 'S'.
void showsDir(std::string& out, Dir d) { out += "NESW"[dirTag(d)]; }

std::optional<Dir> parseDir(Parser& p, int prec) {
  return readWordAlternative<Dir>(p, prec,
                                  {{"N", Dir::N}, {"E", Dir::E}, {"S", Dir::S}, {"W", Dir::W}});
}

int dirTag(Dir d) { return int(d); }

char groundChar(Ground g) {
  switch (g) {
    case Ground::Plain: return '.';
    case Ground::Lethal: return '~';
    case Ground::Wall: return '#';
    case Ground::HomeBase: return '@';
  }
  io::checkFailed(__FILE__, __LINE__, "g is one of the four squares", "");
}

Board::Board(std::int32_t width, std::int32_t height, std::vector<Ground> squares)
    : width_(width), height_(height), squares_(std::move(squares)) {
  // Tests the member squares_, as the parameter has been moved from. The sign tests come first, so
  // no negative side is converted to std::size_t.
  CHECK_MSG(width >= 0 && height >= 0 &&
                squares_.size() == std::size_t(width) * std::size_t(height),
            "the squares do not fill the board");
}

std::optional<Board> makeMap(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return std::nullopt;
  const std::size_t w = lines.front().size();
  constexpr std::size_t kMaxSide = std::size_t(std::numeric_limits<std::int32_t>::max());
  if (w > kMaxSide || lines.size() > kMaxSide) return std::nullopt;
  for (std::string_view line : lines) {
    // parseRow ignores whatever follows the first w characters, so a longer line has to be refused
    // here.
    if (line.size() != w) return std::nullopt;
  }
  std::vector<Ground> squares;
  squares.reserve(w * lines.size());
  // Row 1 is the last line: walk the lines bottom-up.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto row = parseRow(w, *line);
    if (!row) return std::nullopt;
    squares.insert(squares.end(), row->begin(), row->end());
  }
  return Board(std::int32_t(w), std::int32_t(lines.size()), std::move(squares));
}

namespace {

// The line at the start of a non-empty `text`, without its line feed; the
// text keeps what follows the line feed.
std::string_view takeLine(std::string_view& text) {
  const std::size_t lf = text.find('\n');
  const std::string_view line = text.substr(0, lf);
  // Without the npos case, lf + 1 would wrap to 0, nothing would be removed and the callers' loops
  // would never end.
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  return line;
}

}  // namespace

// The views point into the caller's text, which must outlive them. "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) lines.push_back(takeLine(text));
  return lines;
}

std::optional<Board> parseMap(std::string_view text) {
  // makeMap of splitLines, in two passes over the text instead of a list of
  // its lines: a text of many short lines costs no more than its board.
  if (text.empty()) return std::nullopt;
  std::size_t width = 0;
  std::size_t height = 0;
  for (std::string_view rest = text; !rest.empty(); ++height) {
    const std::size_t size = takeLine(rest).size();
    if (height == 0) width = size;
    else if (size != width) return std::nullopt;
  }
  constexpr std::size_t kMaxSide = std::size_t(std::numeric_limits<std::int32_t>::max());
  // Must precede the allocation and the casts to std::int32_t below, which could otherwise lose
  // part of a side.
  if (width > kMaxSide || height > kMaxSide) return std::nullopt;
  std::vector<Ground> squares(width * height);
  // Row 1 is the last line.
  std::size_t row = height;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = takeLine(rest);
    // Stepping down before use makes row zero-based: with height 2 the first line fills row 1 and
    // the last fills row 0. For "#.\n~@" the squares end up as ~ @ # .
    --row;
    for (std::size_t i = 0; i < width; ++i) {
      // The first pass found every line to be width characters long, so line[i] stays in range.
      auto g = groundOfChar(line[i]);
      if (!g) return std::nullopt;
      squares[row * width + i] = *g;
    }
  }
  return Board(std::int32_t(width), std::int32_t(height), std::move(squares));
}

std::optional<std::vector<Ground>> parseRow(std::size_t n, std::string_view line) {
  if (line.size() < n) return std::nullopt;
  std::vector<Ground> row;
  row.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto g = groundOfChar(line[i]);
    if (!g) return std::nullopt;
    row.push_back(*g);
  }
  return row;
}

// The map text "#.\n~@" comes out as "2 2\n~@\n#.", so the rows are upside down compared with the
// map file.
std::string showMap(const Board& board) {
  const std::int32_t w = board.width();
  const std::int32_t h = board.height();
  std::string out = std::to_string(w) + ' ' + std::to_string(h) + '\n';
  out.reserve(out.size() + (std::size_t(w) + 1) * std::size_t(h));
  for (std::int32_t y = 1; y <= h; ++y) {
    if (y > 1) out += '\n';
    for (std::int32_t x = 1; x <= w; ++x) out += groundChar(board.at({x, y}));
  }
  return out;
}

void showsPosition(std::string& out, Position p) {
  showsPair(
      out, std::pair{p.x, p.y}, [](std::string& o, std::int32_t v) { showsInt(o, 0, v); },
      [](std::string& o, std::int32_t v) { showsInt(o, 0, v); });
}

std::string showPosition(Position p) {
  std::string out;
  showsPosition(out, p);
  return out;
}

// No board is consulted, so a caller must test contains() before passing the result to at().
std::optional<Position> parsePosition(Parser& p, int prec) {
  auto xy = readPair(p, prec, intReader, intReader);
  if (!xy) return std::nullopt;
  return Position{xy->first, xy->second};
}

}  // namespace model
