#include "model/board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "model/random.h"

namespace model {
namespace {

constexpr int kLastDirTag = 3;

std::optional<Ground> groundOfChar(char c) {
  switch (c) {
    case '.': return Ground::Plain;
    case '~': return Ground::Lethal;
    case '#': return Ground::Wall;
    case '@': return Ground::HomeBase;
    default: return std::nullopt;
  }
}

// Numbers of the stepped range: from, from + step, ... while on the bound's
// side. A step of 0 never leaves the range, so `limit` ends it.
std::vector<Dir> steppedDirs(int from, int then, int bound, std::size_t limit) {
  std::vector<Dir> dirs;
  const int step = then - from;
  for (int tag = from; dirs.size() < limit; tag += step) {
    if (step >= 0 ? tag > bound : tag < bound) break;
    dirs.push_back(Dir(tag));
  }
  return dirs;
}

[[noreturn]] void throwFileError(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

void showsDir(std::string& out, Dir d) { out += "NESW"[dirTag(d)]; }

std::string showDir(Dir d) { return std::string(1, "NESW"[dirTag(d)]); }

void showsDirList(std::string& out, const std::vector<Dir>& ds) {
  showsList(out, ds, [](std::string& o, Dir d) { showsDir(o, d); });
}

std::optional<Dir> parseDir(Parser& p, int prec) {
  return readWordAlternative<Dir>(p, prec,
                                  {{"N", Dir::N}, {"E", Dir::E}, {"S", Dir::S}, {"W", Dir::W}});
}

std::optional<std::pair<Dir, std::string_view>> readDir(std::string_view text) {
  return readsPrec(dirReader, 0, text);
}

int dirTag(Dir d) { return int(d); }

Dir dirFromTag(int tag) {
  if (tag < 0 || tag > kLastDirTag) {
    throw std::out_of_range("toEnum{Dir}: tag (" + std::to_string(tag) +
                            ") is outside of enumeration's range (0,3)");
  }
  return Dir(tag);
}

Dir nextDir(Dir d) {
  if (d == Dir::W) {
    throw std::out_of_range("succ{Dir}: tried to take `succ' of last tag in enumeration");
  }
  return Dir(dirTag(d) + 1);
}

Dir prevDir(Dir d) {
  if (d == Dir::N) {
    throw std::out_of_range("pred{Dir}: tried to take `pred' of first tag in enumeration");
  }
  return Dir(dirTag(d) - 1);
}

std::vector<Dir> dirsFrom(Dir from) { return dirsFromTo(from, Dir::W); }

std::vector<Dir> dirsFromTo(Dir from, Dir to) {
  std::vector<Dir> dirs;
  for (int tag = dirTag(from); tag <= dirTag(to); ++tag) dirs.push_back(Dir(tag));
  return dirs;
}

std::vector<Dir> dirsFromThen(Dir from, Dir then, std::size_t limit) {
  const int bound = then < from ? 0 : kLastDirTag;
  return steppedDirs(dirTag(from), dirTag(then), bound, limit);
}

std::vector<Dir> dirsFromThenTo(Dir from, Dir then, Dir to, std::size_t limit) {
  return steppedDirs(dirTag(from), dirTag(then), dirTag(to), limit);
}

Dir randomDir(std::mt19937& gen) { return randomDirIn(Dir::N, Dir::W, gen); }

Dir randomDirIn(Dir lo, Dir hi, std::mt19937& gen) {
  if (hi < lo) std::swap(lo, hi);
  return Dir(std::uniform_int_distribution<int>(dirTag(lo), dirTag(hi))(gen));
}

Dir randomDir() { return randomDirIn(Dir::N, Dir::W); }

Dir randomDirIn(Dir lo, Dir hi) {
  if (hi < lo) std::swap(lo, hi);
  return Dir(drawInRange(dirTag(lo), dirTag(hi)));
}

Draws<Dir> randomDirs(std::mt19937& gen) {
  return Draws<Dir>([&gen] { return randomDir(gen); });
}

Draws<Dir> randomDirsIn(Dir lo, Dir hi, std::mt19937& gen) {
  return Draws<Dir>([lo, hi, &gen] { return randomDirIn(lo, hi, gen); });
}

char groundChar(Ground g) {
  switch (g) {
    case Ground::Plain: return '.';
    case Ground::Lethal: return '~';
    case Ground::Wall: return '#';
    case Ground::HomeBase: return '@';
  }
  std::abort();
}

std::string showGround(Ground g) { return std::string(1, groundChar(g)); }

void showsGroundList(std::string& out, const std::vector<Ground>& gs) {
  showsList(out, gs, [](std::string& o, Ground g) { o += groundChar(g); });
}

std::optional<std::pair<Ground, std::string_view>> readsGround(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto g = groundOfChar(text.front());
  if (!g) return std::nullopt;
  return std::pair{*g, text.substr(1)};
}

std::optional<std::vector<Ground>> readGroundList(std::string_view text) {
  Parser parser(text);
  // A square is read from the very next character, so an element must start
  // right after the "[" or "," before it and be a lone ground character.
  auto square = [](Parser& p, int) -> std::optional<Ground> {
    const Token& t = p.peek();
    if (t.kind != TokenKind::Symbol || t.text.size() != 1 || t.text.data() != p.rest().data()) {
      return std::nullopt;
    }
    auto g = groundOfChar(t.text.front());
    if (g) p.advance();
    return g;
  };
  return readList(parser, 0, square);
}

Board::Board(std::int32_t width, std::int32_t height, std::vector<Ground> squares)
    : width_(width), height_(height), squares_(std::move(squares)) {
  if (width < 0 || height < 0 || squares_.size() != std::size_t(width) * std::size_t(height)) {
    std::fprintf(stderr, "Board: %zu squares do not fill %d by %d\n", squares_.size(), width,
                 height);
    std::abort();
  }
}

std::optional<Board> makeMap(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return std::nullopt;
  const std::size_t w = lines.front().size();
  constexpr std::size_t kMaxSide = std::size_t(std::numeric_limits<std::int32_t>::max());
  if (w > kMaxSide || lines.size() > kMaxSide) return std::nullopt;
  for (std::string_view line : lines) {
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
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  return line;
}

}  // namespace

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
  if (width > kMaxSide || height > kMaxSide) return std::nullopt;
  std::vector<Ground> squares(width * height);
  // Row 1 is the last line.
  std::size_t row = height;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = takeLine(rest);
    --row;
    for (std::size_t i = 0; i < width; ++i) {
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

std::string showRow(const std::vector<Ground>& row) {
  std::string out;
  out.reserve(row.size());
  for (Ground g : row) out += groundChar(g);
  return out;
}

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

std::vector<Position> findHomeBases(const Board& board) {
  std::vector<Position> bases;
  for (std::int32_t x = 1; x <= board.width(); ++x) {
    for (std::int32_t y = 1; y <= board.height(); ++y) {
      if (board.at({x, y}) == Ground::HomeBase) bases.push_back({x, y});
    }
  }
  return bases;
}

Ground groundAt(const Board& board, Position p) {
  if (!board.contains(p)) {
    throw std::out_of_range("groundAt: " + showPosition(p) + " is off the " +
                            std::to_string(board.width()) + " by " +
                            std::to_string(board.height()) + " board");
  }
  return board.at(p);
}

Board blankMap(std::int32_t n) {
  if (n < 0) n = 0;
  return Board(n, n, std::vector<Ground>(std::size_t(n) * std::size_t(n), Ground::Plain));
}

std::optional<Board> readMapFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwFileError("cannot open", path);
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(std::size_t(st.st_size));
  char buf[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      throwFileError("cannot read", path);
    }
    text.append(buf, std::size_t(n));
  }
  ::close(fd);
  return parseMap(text);
}

void writeMapFile(const std::string& path, const Board& board) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throwFileError("cannot create", path);
  const std::string text = showMap(board);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      throwFileError("cannot write", path);
    }
    done += std::size_t(n);
  }
  if (::close(fd) != 0) throwFileError("cannot close", path);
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

std::optional<Position> parsePosition(Parser& p, int prec) {
  auto xy = readPair(p, prec, intReader, intReader);
  if (!xy) return std::nullopt;
  return Position{xy->first, xy->second};
}

}  // namespace model
