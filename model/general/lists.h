// Operations on lists: steps that run a predicate per element, and
// splitting at separators.
//
// A step is any callable that may have effects and yields a value; the
// operations here call the steps they are given, in the order stated, on the
// calling thread, and let any exception from a step pass through unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace model {

// The step that yields the empty list and does nothing else.
template <class T>
std::vector<T> returnNil() {
  return {};
}

// The pair of two empty lists that partitions start from.
template <class T>
inline const std::pair<std::vector<T>, std::vector<T>> kEmptyListPair{};

// Whether `pred` holds for every element; stops at the first false.
template <class Range, class Pred>
bool allM(Pred pred, const Range& items) {
  for (const auto& item : items) {
    if (!pred(item)) return false;
  }
  return true;
}

// The first element for which `pred` holds; later elements are not tested.
template <class T, class Pred>
std::optional<T> findM(Pred pred, const std::vector<T>& items) {
  for (const T& item : items) {
    if (pred(item)) return item;
  }
  return std::nullopt;
}

// (elements for which `pred` holds, the others), each in list order; `pred`
// runs on every element in list order.
template <class T, class Pred>
std::pair<std::vector<T>, std::vector<T>> partitionM(Pred pred, const std::vector<T>& items) {
  auto parts = kEmptyListPair<T>;
  for (const T& item : items) {
    (pred(item) ? parts.first : parts.second).push_back(item);
  }
  return parts;
}

// The pieces between the elements satisfying `isSep`; a separator at the end
// adds no empty piece, the empty input gives no pieces.
template <class T, class Pred>
std::vector<std::vector<T>> splitBy(Pred isSep, const std::vector<T>& items) {
  std::vector<std::vector<T>> pieces;
  if (items.empty()) return pieces;
  std::vector<T> piece;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (isSep(items[i])) {
      pieces.push_back(std::move(piece));
      piece.clear();
      if (i + 1 == items.size()) return pieces;
    } else {
      piece.push_back(items[i]);
    }
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace model
