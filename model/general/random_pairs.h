// Random pairs of machine integers, one at a time or as endless sequences.
#pragma once

#include <concepts>
#include <limits>
#include <random>
#include <utility>

#include "model/general/draws.h"
#include "model/random.h"

namespace model {

// Signed machine integers of 16 bits or more: the types a standard uniform
// distribution draws.
template <class T>
concept DrawableInt = std::signed_integral<T> && sizeof(T) >= sizeof(short);

// A pair drawn first component first from `gen`; the bounded forms draw both
// components from lo..hi (lo <= hi), the others from all values of T.
template <DrawableInt T>
std::pair<T, T> randomPair(std::mt19937& gen, T lo, T hi) {
  std::uniform_int_distribution<T> draw(lo, hi);
  T first = draw(gen);
  T second = draw(gen);
  return {first, second};
}
template <DrawableInt T>
std::pair<T, T> randomPair(std::mt19937& gen) {
  return randomPair(gen, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// The endless sequences of successive pairs drawn from `gen`, which must
// outlive them.
template <DrawableInt T>
Draws<std::pair<T, T>> randomPairs(std::mt19937& gen, T lo, T hi) {
  return Draws<std::pair<T, T>>([&gen, lo, hi] { return randomPair(gen, lo, hi); });
}
template <DrawableInt T>
Draws<std::pair<T, T>> randomPairs(std::mt19937& gen) {
  return Draws<std::pair<T, T>>([&gen] { return randomPair<T>(gen); });
}

// The same from the process-wide generator; any thread may draw.
template <DrawableInt T>
std::pair<T, T> randomPair(T lo, T hi) {
  T first = T(drawInRange(lo, hi));
  T second = T(drawInRange(lo, hi));
  return {first, second};
}
template <DrawableInt T>
std::pair<T, T> randomPair() {
  return randomPair(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

}  // namespace model
