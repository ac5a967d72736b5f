// Channels between threads: an unbounded first-in-first-out channel, and a
// single-slot cell that is either empty or holds one value.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace model {

// Any number of writers and readers; `read` waits while the channel is empty.
template <class T>
class Channel {
 public:
  void write(T value) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(value));
    }
    nonEmpty_.notify_one();
  }
  T read() {
    std::unique_lock lock(mutex_);
    nonEmpty_.wait(lock, [&] { return !items_.empty(); });
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  std::optional<T> tryRead() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  bool isEmpty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable nonEmpty_;
  std::deque<T> items_;
};

// Up to `limit` items, oldest first: takes what is waiting and, when `block`
// is set, waits for each further item. A limit of 0 takes nothing; a
// negative limit never stops counting (block off: everything waiting).
template <class T, class Count>
std::vector<T> takeAvailable(Channel<T>& channel, bool block, Count limit) {
  std::vector<T> items;
  if (limit == 0) return items;
  Count wanted = limit;
  while (wanted != 0) {
    if (auto item = channel.tryRead()) {
      items.push_back(std::move(*item));
    } else if (block) {
      items.push_back(channel.read());
    } else {
      break;
    }
    wanted = wanted - 1;
  }
  return items;
}

// A single-slot synchronising cell: `take` waits until it is full and
// empties it; `put` waits until it is empty and fills it.
template <class T>
class SyncCell {
 public:
  void put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !value_.has_value(); });
    value_ = std::move(value);
    changed_.notify_all();
  }
  T take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return value_.has_value(); });
    T value = std::move(*value_);
    value_.reset();
    changed_.notify_all();
    return value;
  }
  // Waits until full and gives a copy, leaving the value in place.
  T read() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return value_.has_value(); });
    return *value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> value_;
};

}  // namespace model
