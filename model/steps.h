// General operations on steps, pairs, groups and cells.
//
// A step is any callable that may have effects and yields a value; the
// operations here call the steps they are given, in the order stated, on the
// calling thread, and let any exception from a step pass through unchanged.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/literal.h"
#include "model/random.h"
#include "model/util.h"

namespace model {

// ---- Steps over lists ------------------------------------------------------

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

// ---- Control steps ---------------------------------------------------------

// Runs `body` as long as `cond` yields true, testing before each run.
template <class Cond, class Body>
void whileM(Cond cond, Body body) {
  while (cond()) body();
}

// Runs `step` until it yields false.
template <class Step>
void repeatWhileM(Step step) {
  while (step()) {
  }
}

// Runs `body`, then `cond`, until `cond` yields true; `body` runs at least once.
template <class Body, class Cond>
void doUntilM(Body body, Cond cond) {
  do {
    body();
  } while (!cond());
}

template <class Cond, class Body>
void whenM(Cond cond, Body body) {
  if (cond()) body();
}

template <class Cond, class Body>
void unlessM(Cond cond, Body body) {
  if (!cond()) body();
}

// Runs `cond`, then one of the two steps, and yields that step's value.
template <class Cond, class Then, class Else>
auto ifM(Cond cond, Then thenStep, Else elseStep) {
  return cond() ? thenStep() : elseStep();
}

// Runs `second` only when `first` yields true.
template <class First, class Second>
bool andM(First first, Second second) {
  return first() && second();
}

template <class Step>
bool notM(Step step) {
  return !step();
}

// Runs the step that `f` gives for `x`.
template <class F, class X>
decltype(auto) applyStep(F f, X&& x) {
  return f(std::forward<X>(x));
}

// Runs `fStep`, then `xStep`, and applies the first result to the second.
template <class FStep, class XStep>
auto apM(FStep fStep, XStep xStep) {
  auto f = fStep();
  auto x = xStep();
  return f(std::move(x));
}

// ---- Containers and fields -------------------------------------------------

// Replaces the element at `index` by `f` of it; throws std::out_of_range when
// the index lies outside the container.
template <class Container, class F>
void modifyElement(Container& items, std::size_t index, F f) {
  auto& item = items.at(index);
  item = f(std::move(item));
}

template <class Record, class T>
const T& getFieldRef(const Record& record, T Record::*field) {
  return record.*field;
}

template <class Record, class T, class V>
void setFieldRef(Record& record, T Record::*field, V&& value) {
  record.*field = std::forward<V>(value);
}

template <class Record, class T, class F>
void modifyFieldRef(Record& record, T Record::*field, F f) {
  record.*field = f(std::move(record.*field));
}

// A mutable cell holding one value; a copy is a new cell. One thread at a
// time may use a cell.
template <class T>
struct Cell {
  T value;
};

template <class T>
Cell<std::decay_t<T>> newCell(T&& value) {
  return Cell<std::decay_t<T>>{std::forward<T>(value)};
}
template <class T>
const T& readCell(const Cell<T>& cell) {
  return cell.value;
}
template <class T, class V>
void writeCell(Cell<T>& cell, V&& value) {
  cell.value = std::forward<V>(value);
}

// Hands commentMark followed by `text` to `output`.
template <class Output>
void asComment(Output output, std::string_view text) {
  std::string line(commentMark);
  line += text;
  output(line);
}

// ---- Endless draws ---------------------------------------------------------

// The endless sequence of successive results of a draw callable: element k
// is the k-th call, so with a callable that draws from a generator each draw
// sees the state the previous one left. An input range, read once, with no
// end; bound it with std::views::take. Nothing is drawn before an element is
// reached: taking n elements calls the draw exactly n times, and skipping an
// element (incrementing past it unread) still makes its draw. Whatever the
// callable refers to (the generator) must outlive the sequence. One thread
// at a time may use a sequence. It is a view through std::ranges::view_base:
// view_interface's members, which it would not use on an endless input range,
// are checked by clang 14 while the class is still incomplete.
template <class T>
class Draws : public std::ranges::view_base {
 public:
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    iterator() = default;
    const T& operator*() const { return draws_->current(); }
    iterator& operator++() {
      draws_->advance();
      return *this;
    }
    void operator++(int) { ++*this; }

   private:
    friend class Draws;
    explicit iterator(Draws* draws) : draws_(draws) {}
    Draws* draws_ = nullptr;
  };

  explicit Draws(std::function<T()> draw) : draw_(std::move(draw)) {}

  iterator begin() { return iterator(this); }
  std::unreachable_sentinel_t end() const { return {}; }

 private:
  const T& current() {
    if (!current_) current_ = draw_();
    return *current_;
  }
  void advance() {
    if (!current_) draw_();
    current_.reset();
  }

  std::function<T()> draw_;
  std::optional<T> current_;
};

// ---- Pairs -----------------------------------------------------------------

// (values flagged true, values flagged false), each in list order.
template <class T>
std::pair<std::vector<T>, std::vector<T>> splitFlagged(
    const std::vector<std::pair<bool, T>>& items) {
  std::pair<std::vector<T>, std::vector<T>> parts;
  for (const auto& [flag, value] : items) (flag ? parts.first : parts.second).push_back(value);
  return parts;
}

template <class A, class B>
std::pair<B, A> swapPair(const std::pair<A, B>& p) {
  return {p.second, p.first};
}

template <class F, class A, class B>
auto mapSnd(F f, const std::pair<A, B>& p) -> std::pair<A, std::decay_t<decltype(f(p.second))>> {
  return {p.first, f(p.second)};
}

// `f` of the second components of p and q.
template <class F, class P, class Q>
auto onSnd(F f, const P& p, const Q& q) {
  return f(p.second, q.second);
}

template <class Compare, class P, class Q>
auto compareSnd(Compare compare, const P& p, const Q& q) {
  return compare(p.second, q.second);
}

// The three-way ordering of key(x) and key(y).
template <class Key, class T>
auto comparing(Key key, const T& x, const T& y) {
  return std::compare_three_way{}(key(x), key(y));
}

// (the first components, the second component of the first pair). Throws
// std::logic_error on an empty group, which the grouping below never makes.
template <class A, class B>
std::pair<std::vector<A>, B> collapseGroup(const std::vector<std::pair<A, B>>& group) {
  if (group.empty()) throw std::logic_error("groupBy bug: it returned an []");
  std::pair<std::vector<A>, B> out{{}, group.front().second};
  out.first.reserve(group.size());
  for (const auto& item : group) out.first.push_back(item.first);
  return out;
}

// The pairs grouped by their second component: ascending in it, and the
// first components of each group in input order.
template <class A, class B>
std::vector<std::pair<std::vector<A>, B>> groupBySnd(std::vector<std::pair<A, B>> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& p, const auto& q) { return p.second < q.second; });
  std::vector<std::pair<std::vector<A>, B>> groups;
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    while (end < items.size() && items[end].second == items[start].second) ++end;
    groups.push_back(collapseGroup(std::vector<std::pair<A, B>>(
        items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end))));
    start = end;
  }
  return groups;
}

// The pairs grouped by their first component, ascending in it.
template <class A, class B>
std::vector<std::pair<A, std::vector<B>>> groupByFst(const std::vector<std::pair<A, B>>& items) {
  std::vector<std::pair<B, A>> swapped;
  swapped.reserve(items.size());
  for (const auto& item : items) swapped.push_back(swapPair(item));
  std::vector<std::pair<A, std::vector<B>>> groups;
  for (auto& group : groupBySnd(std::move(swapped))) groups.push_back(swapPair(group));
  return groups;
}

// ---- Pair arithmetic -------------------------------------------------------

// Component-wise arithmetic on pairs of numbers. The operators live in their
// own namespace so that only code that asks for them (`using namespace
// model::pair_arithmetic;`) sees them on std::pair. No number converts to a
// pair.
namespace pair_arithmetic {

template <class A, class B>
std::pair<A, B> operator+(const std::pair<A, B>& p, const std::pair<A, B>& q) {
  return {p.first + q.first, p.second + q.second};
}
template <class A, class B>
std::pair<A, B> operator-(const std::pair<A, B>& p) {
  return {-p.first, -p.second};
}
template <class A, class B>
std::pair<A, B> operator-(const std::pair<A, B>& p, const std::pair<A, B>& q) {
  return p + -q;
}
template <class A, class B>
std::pair<A, B> operator*(const std::pair<A, B>& p, const std::pair<A, B>& q) {
  return {p.first * q.first, p.second * q.second};
}

namespace detail {
template <class N>
N absOf(const N& n) {
  return n < N(0) ? N(-n) : n;
}
template <class N>
N signumOf(const N& n) {
  return n < N(0) ? N(-1) : n > N(0) ? N(1) : N(0);
}
}  // namespace detail

template <class A, class B>
std::pair<A, B> abs(const std::pair<A, B>& p) {
  return {detail::absOf(p.first), detail::absOf(p.second)};
}
template <class A, class B>
std::pair<A, B> signum(const std::pair<A, B>& p) {
  return {detail::signumOf(p.first), detail::signumOf(p.second)};
}

}  // namespace pair_arithmetic

// The tuple text "(a,b)" of a pair of numbers, components at precedence 0.
template <class A, class B>
void showsNumberPair(std::string& out, const std::pair<A, B>& p) {
  auto number = [](std::string& o, const auto& n) {
    if constexpr (std::is_same_v<std::decay_t<decltype(n)>, mpz_class>) {
      showsInteger(o, 0, n);
    } else {
      showsInt(o, 0, std::int64_t(n));
    }
  };
  showsPair(out, p, number, number);
}

// ---- Random pairs ----------------------------------------------------------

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
