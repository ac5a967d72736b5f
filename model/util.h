// Small list and text utilities shared by the layers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {

// The text that starts every console and log comment line.
inline constexpr std::string_view commentMark = "# ";

// The pieces between the separators: a separator at the end adds no empty
// piece, the empty text gives no pieces.
std::vector<std::string> splitByChar(char sep, std::string_view text);

// The first element satisfying `pred` and the others in order, or none.
template <class T, class Pred>
std::optional<std::pair<T, std::vector<T>>> extractFirst(Pred pred, const std::vector<T>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (pred(items[i])) {
      std::vector<T> others;
      others.reserve(items.size() - 1);
      others.insert(others.end(), items.begin(), items.begin() + std::ptrdiff_t(i));
      others.insert(others.end(), items.begin() + std::ptrdiff_t(i) + 1, items.end());
      return std::pair{items[i], std::move(others)};
    }
  }
  return std::nullopt;
}

// Every blank (code 32) turned into "_".
std::string underscoreSpaces(std::string_view text);

}  // namespace model
