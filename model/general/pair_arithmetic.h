// Component-wise arithmetic on pairs of numbers and their tuple text.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "model/literal.h"

namespace model {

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

}  // namespace model
