#include "model/random.h"

#include <atomic>
#include <chrono>

namespace model {
namespace {

// splitmix64 over an atomic counter: the fetch_add is the indivisible step.
std::atomic<std::uint64_t>& state() {
  static std::atomic<std::uint64_t> s{
      std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      0x9E3779B97F4A7C15ull};
  return s;
}

std::uint64_t next64() {
  std::uint64_t z = state().fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) +
                    0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::int32_t drawInt32() { return std::int32_t(std::uint32_t(next64() >> 32)); }

std::int64_t drawInRange(std::int64_t lo, std::int64_t hi) {
  // Unsigned arithmetic: the width of a range wider than half the 64-bit
  // values does not fit in a signed difference.
  const std::uint64_t span = std::uint64_t(hi) - std::uint64_t(lo) + 1;
  if (span == 0) return std::int64_t(next64());
  // Rejection keeps the draw uniform.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  do {
    r = next64();
  } while (r >= limit);
  return std::int64_t(std::uint64_t(lo) + r % span);
}

}  // namespace model
