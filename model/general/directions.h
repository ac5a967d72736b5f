// Directions as an enumeration, their text forms beyond the letter, and
// random directions.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/board.h"
#include "model/general/draws.h"

namespace model {

std::string showDir(Dir d);
void showsDirList(std::string& out, const std::vector<Dir>& ds);
// The direction and the text after it.
std::optional<std::pair<Dir, std::string_view>> readDir(std::string_view text);

// The errors are std::out_of_range with the system's texts ("toEnum{Dir}:
// tag (4) is outside of enumeration's range (0,3)").
Dir dirFromTag(int tag);
Dir nextDir(Dir d);
Dir prevDir(Dir d);
std::vector<Dir> dirsFrom(Dir from);                         // from .. W
std::vector<Dir> dirsFromTo(Dir from, Dir to);               // empty when to < from
// from, then + (then - from) steps, up to W (or down to N). A step of 0
// repeats `from` without end: `limit` bounds how many are given.
std::vector<Dir> dirsFromThen(Dir from, Dir then, std::size_t limit = 64);
std::vector<Dir> dirsFromThenTo(Dir from, Dir then, Dir to, std::size_t limit = 64);

// Random directions from a given generator, and from the process-wide one
// (model/random.h). randomDirIn draws between the numbers of lo and hi, both
// included, in either order.
Dir randomDir(std::mt19937& gen);
Dir randomDirIn(Dir lo, Dir hi, std::mt19937& gen);
Dir randomDir();
Dir randomDirIn(Dir lo, Dir hi);
// The endless sequences of successive draws of each kind from `gen`, which
// must outlive them.
Draws<Dir> randomDirs(std::mt19937& gen);
Draws<Dir> randomDirsIn(Dir lo, Dir hi, std::mt19937& gen);

}  // namespace model
