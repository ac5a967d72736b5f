#include "model/general/directions.h"

#include <stdexcept>

#include "model/literal.h"
#include "model/random.h"

namespace model {
namespace {

constexpr int kLastDirTag = 3;

// Numbers of the stepped range: from, from + step, ... while on the bound's
// side. A step of 0 never leaves the range, so `limit` ends it.
std::vector<Dir> steppedDirs(int from, int then, int bound, std::size_t limit) {
  std::vector<Dir> dirs;
  const int step = then - from;
  for (int tag = from; dirs.size() < limit; tag += step) {
    if (step >= 0 ? tag > bound : tag < bound) break;
    dirs.push_back(Dir(tag));
  }
  return dirs;
}

}  // namespace

std::string showDir(Dir d) { return std::string(1, "NESW"[dirTag(d)]); }

void showsDirList(std::string& out, const std::vector<Dir>& ds) {
  showsList(out, ds, [](std::string& o, Dir d) { showsDir(o, d); });
}

std::optional<std::pair<Dir, std::string_view>> readDir(std::string_view text) {
  return readsPrec(dirReader, 0, text);
}

Dir dirFromTag(int tag) {
  if (tag < 0 || tag > kLastDirTag) {
    throw std::out_of_range("toEnum{Dir}: tag (" + std::to_string(tag) +
                            ") is outside of enumeration's range (0,3)");
  }
  return Dir(tag);
}

Dir nextDir(Dir d) {
  if (d == Dir::W) {
    throw std::out_of_range("succ{Dir}: tried to take `succ' of last tag in enumeration");
  }
  return Dir(dirTag(d) + 1);
}

Dir prevDir(Dir d) {
  if (d == Dir::N) {
    throw std::out_of_range("pred{Dir}: tried to take `pred' of first tag in enumeration");
  }
  return Dir(dirTag(d) - 1);
}

std::vector<Dir> dirsFrom(Dir from) { return dirsFromTo(from, Dir::W); }

std::vector<Dir> dirsFromTo(Dir from, Dir to) {
  std::vector<Dir> dirs;
  for (int tag = dirTag(from); tag <= dirTag(to); ++tag) dirs.push_back(Dir(tag));
  return dirs;
}

std::vector<Dir> dirsFromThen(Dir from, Dir then, std::size_t limit) {
  const int bound = then < from ? 0 : kLastDirTag;
  return steppedDirs(dirTag(from), dirTag(then), bound, limit);
}

std::vector<Dir> dirsFromThenTo(Dir from, Dir then, Dir to, std::size_t limit) {
  return steppedDirs(dirTag(from), dirTag(then), dirTag(to), limit);
}

Dir randomDir(std::mt19937& gen) { return randomDirIn(Dir::N, Dir::W, gen); }

Dir randomDirIn(Dir lo, Dir hi, std::mt19937& gen) {
  if (hi < lo) std::swap(lo, hi);
  return Dir(std::uniform_int_distribution<int>(dirTag(lo), dirTag(hi))(gen));
}

Dir randomDir() { return randomDirIn(Dir::N, Dir::W); }

Dir randomDirIn(Dir lo, Dir hi) {
  if (hi < lo) std::swap(lo, hi);
  return Dir(drawInRange(dirTag(lo), dirTag(hi)));
}

Draws<Dir> randomDirs(std::mt19937& gen) {
  return Draws<Dir>([&gen] { return randomDir(gen); });
}

Draws<Dir> randomDirsIn(Dir lo, Dir hi, std::mt19937& gen) {
  return Draws<Dir>([lo, hi, &gen] { return randomDirIn(lo, hi, gen); });
}

}  // namespace model
