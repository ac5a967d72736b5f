#include "model/general/squares.h"

#include <stdexcept>

#include "model/literal.h"

namespace model {

std::string showGround(Ground g) { return std::string(1, groundChar(g)); }

void showsGroundList(std::string& out, const std::vector<Ground>& gs) {
  showsList(out, gs, [](std::string& o, Ground g) { o += groundChar(g); });
}

std::optional<std::pair<Ground, std::string_view>> readsGround(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (Ground g : {Ground::Plain, Ground::Lethal, Ground::Wall, Ground::HomeBase}) {
    if (groundChar(g) == text.front()) return std::pair{g, text.substr(1)};
  }
  return std::nullopt;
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
    auto g = readsGround(t.text);
    if (!g) return std::nullopt;
    p.advance();
    return g->first;
  };
  return readList(parser, 0, square);
}

std::string showRow(const std::vector<Ground>& row) {
  std::string out;
  out.reserve(row.size());
  for (Ground g : row) out += groundChar(g);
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

}  // namespace model
