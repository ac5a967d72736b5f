// The map file's text: any bytes read to a board or to nothing, and a board
// written back as map text (top row first) reads as the same board.
#include <string>

#include "fuzz/fuzz_check.h"
#include "model/board.h"
#include "model/general/squares.h"

namespace {

// The map file text of `board`: its rows from the top one down, each ending
// in a line feed.
std::string mapFileText(const model::Board& board) {
  std::string text;
  for (std::int32_t y = board.height(); y >= 1; --y) {
    std::vector<model::Ground> row;
    for (std::int32_t x = 1; x <= board.width(); ++x) row.push_back(board.at({x, y}));
    text += model::showRow(row);
    text += '\n';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto board = model::parseMap(fuzz::asText(data, size));
  if (!board) return 0;
  CHECK(board->size() == std::size_t(board->width()) * std::size_t(board->height()));
  auto again = model::parseMap(mapFileText(*board));
  CHECK_MSG(again && *again == *board, "a board written as map text reads back differently");
  // The text clients receive starts with "W H".
  const std::string shown = model::showMap(*board);
  const std::string size_line =
      std::to_string(board->width()) + ' ' + std::to_string(board->height());
  CHECK(shown.compare(0, size_line.size(), size_line) == 0);
  return 0;
}
