// The process-wide pseudo-random generator. Every draw reads and advances
// its state as one indivisible step, so games in several threads may draw
// at the same time and no two draws see the same state.
#pragma once

#include <cstdint>

namespace model {

// Uniform over the whole signed 32-bit range.
std::int32_t drawInt32();
// Uniform over lo..hi, both included (lo <= hi).
std::int64_t drawInRange(std::int64_t lo, std::int64_t hi);

}  // namespace model
