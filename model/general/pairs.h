// Operations on pairs and lists of pairs: splitting, swapping, comparing
// by a component and grouping.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/check.h"

namespace model {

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

// (the first components, the second component of the first pair). The group
// must not be empty: the grouping below never makes one, so an empty group
// is an internal fault.
template <class A, class B>
std::pair<std::vector<A>, B> collapseGroup(const std::vector<std::pair<A, B>>& group) {
  CHECK_MSG(!group.empty(), "groupBy bug: it returned an []");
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

}  // namespace model
