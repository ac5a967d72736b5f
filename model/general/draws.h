// The lazy endless sequence of successive draws.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <utility>

namespace model {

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

}  // namespace model
