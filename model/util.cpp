/*
 * Both functions build new strings and leave the text they are given unchanged, so the results
 * stay valid after it is gone.
 */
#include "model/util.h"

namespace model {

std::vector<std::string> splitByChar(char sep, std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
    // Splitting "a,,b," at ',' gives "a", "", "b".
    if (start == text.size()) return pieces;
  }
}

std::string underscoreSpaces(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

}  // namespace model
