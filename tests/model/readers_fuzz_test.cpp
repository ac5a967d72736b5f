// Every reader of outside text in the literal syntax, fed random and
// adversarial inputs: each returns (no crash, no hang), what it leaves is a
// suffix of its input, and what it reads survives a write and a re-read.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/literal.h"
#include "model/package.h"

namespace model {
namespace {

std::chrono::nanoseconds threadCpuTime() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Binds the element readers, leaving the (Parser&, int) shape that readList, readFirst and
// readsPrec work with. The wrappers below do the same for their own forms.
constexpr auto pairReader = [](Parser& p, int prec) {
  return readPair(p, prec, intReader, intReader);
};
// Mixes a 32-bit number, an unbounded one and a nested pair, so a single reading passes through
// three different element readers.
constexpr auto tripleReader = [](Parser& p, int prec) {
  return readTuple(p, prec, intReader, integerReader, pairReader);
};
constexpr auto intListReader = [](Parser& p, int prec) { return readList(p, prec, intReader); };
constexpr auto pairListReader = [](Parser& p, int prec) { return readList(p, prec, pairReader); };
constexpr auto packagesReader = [](Parser& p, int prec) { return readPackages(p, prec); };
constexpr auto wordReader = [](Parser& p, int prec) {
  return readWordAlternative<int>(p, prec, {{"N", 0}, {"Mk", 1}, {"uid", 2}});
};

// The rest of a reading must be a suffix of the text it was read from.
template <class R>
void checkRest(R reader, int prec, std::string_view text) {
  // The rest is a view into text, so the caller's buffer has to outlive this check. A refused text
  // has no rest and passes.
  auto r = readsPrec(reader, prec, text);
  if (!r) return;
  const std::string_view rest = r->second;
  ASSERT_LE(rest.size(), text.size());
  // Compares addresses, not characters: for a 10-byte text with a 4-byte rest, the rest must start
  // at byte 6 of the same buffer, and an equal copy elsewhere would fail. The size check comes
  // first because the subtraction is unsigned.
  ASSERT_EQ(rest.data(), text.data() + (text.size() - rest.size()));
}

// Hides the different result types of the readers behind two plain signatures, so the tests can
// loop over them. The random test calls check; the timing test calls read, so that only one
// reading is measured.
struct NamedReader {
  const char* name;
  std::function<bool(std::string_view)> read;   // one plain reading
  std::function<void(std::string_view)> check;  // reading plus what must hold of it
};

// One entry per reader of outside text.
std::vector<NamedReader> allReaders() {
  // A new reader of outside text joins both looping tests by getting an entry here. The pack
  // locations reader hands back no rest, so its check only has to return.
  return {
      {"int", [](std::string_view t) { return readFirst(intReader, t).has_value(); },
       [](std::string_view t) {
         auto machine = readFirst(intReader, t);
         auto wide = readFirst(integerReader, t);
         // Wherever the unbounded reader reads, the machine reader gives its
         // value modulo 2^32.
         if (wide) {
           // The implication runs one way: text that only the machine reader accepts is not
           // reported. ASSERT can be used here because the lambda returns void.
           ASSERT_TRUE(machine);
           mpz_class low = *wide;
           // The floor remainder is never negative, so it matches the unsigned cast of a wrapped
           // value: -5 gives 4294967291, which is also what -5 becomes as a uint32_t.
           mpz_fdiv_r_2exp(low.get_mpz_t(), low.get_mpz_t(), 32);
           EXPECT_EQ(static_cast<std::uint32_t>(*machine), low.get_ui());
         }
         checkRest(intReader, 11, t);
       }},
      {"integer", [](std::string_view t) { return readFirst(integerReader, t).has_value(); },
       [](std::string_view t) { checkRest(integerReader, 11, t); }},
      {"pair", [](std::string_view t) { return readFirst(pairReader, t).has_value(); },
       [](std::string_view t) { checkRest(pairReader, 0, t); }},
      {"triple", [](std::string_view t) { return readFirst(tripleReader, t).has_value(); },
       [](std::string_view t) { checkRest(tripleReader, 0, t); }},
      {"int list", [](std::string_view t) { return readFirst(intListReader, t).has_value(); },
       [](std::string_view t) { checkRest(intListReader, 0, t); }},
      {"pair list", [](std::string_view t) { return readFirst(pairListReader, t).has_value(); },
       [](std::string_view t) { checkRest(pairListReader, 0, t); }},
      {"word", [](std::string_view t) { return readFirst(wordReader, t).has_value(); },
       [](std::string_view t) { checkRest(wordReader, 11, t); }},
      {"text", [](std::string_view t) { return readFirst(readText, t).has_value(); },
       [](std::string_view t) {
         auto text = readFirst(readText, t);
         if (text) {
           std::string out;
           showsText(out, *text);
           // Compares two optionals, so a written text that fails to read back is reported as a
           // mismatch instead of being dereferenced.
           EXPECT_EQ(readFirst(readText, out), text);
         }
         checkRest(readText, 0, t);
       }},
      {"package", [](std::string_view t) { return readsPackage(0, t).has_value(); },
       [](std::string_view t) {
         for (int prec : {0, 11}) {
           auto r = readsPackage(prec, t);
           if (!r) continue;
           auto back = readsPackage(prec, showPackage(r->first));
           ASSERT_TRUE(back);
           EXPECT_EQ(back->first.dest, r->first.dest);
           EXPECT_EQ(back->first.weight, r->first.weight);
           checkRest(packageReader, prec, t);
         }
       }},
      {"package list", [](std::string_view t) { return readsPackages(t).has_value(); },
       [](std::string_view t) { checkRest(packagesReader, 0, t); }},
      {"pack locations", [](std::string_view t) { return readPackLocations(t).has_value(); },
       [](std::string_view t) { readPackLocations(t); }},
  };
}

// Random text made mostly of the syntax's own characters and words, so that
// the readers get deep into their forms before failing.
std::string randomText(std::mt19937& gen) {
  // The comma is listed twice and so is drawn twice as often as the other pieces. Two numbers
  // exercise the 32-bit wrap: 4294967301 is 2^32 + 5 and leaves 5, while 1e31 leaves 2^31, the bit
  // pattern of the smallest 32-bit integer.
  static const std::vector<std::string> pieces = {
      "(", ")", "[", "]", "{", "}", ",", ",", "-", "- ", "=", " = ", " ", "\n", "\xa0",
      "0", "1", "7", "9", "0x", "0o", "1f", "e", "E+", "e-", ".", "_", "'", "\"", "\\",
      "\\&", "\\SO", "H", "\\1", "\\x4", "\\^", "Mk", "uid", "dest", "weight", "N", "(1,2)",
      "[(1,1),(2,2)]", "Mk {uid = 1, dest = (5,5), weight = 10}", "4294967301", "1e31",
  };
  std::uniform_int_distribution<int> lengthDist(0, 200);
  std::uniform_int_distribution<std::size_t> pieceDist(0, pieces.size() - 1);
  std::uniform_int_distribution<int> byteDist(0, 255);
  std::uniform_int_distribution<int> coin(0, 9);
  const std::size_t length = static_cast<std::size_t>(lengthDist(gen));
  std::string text;
  while (text.size() < length) {
    // About one step in ten adds a raw byte of any value instead of a piece, which brings in
    // characters outside the syntax.
    if (coin(gen) == 0) text += static_cast<char>(byteDist(gen));
    else text += pieces[pieceDist(gen)];
  }
  // The loop can overshoot by part of a piece, and the cut then leaves a broken word at the end:
  // with length 5, "dest" followed by "weight" becomes "destw".
  text.resize(length);
  return text;
}

TEST(ReadersFuzz, RandomTextsReadOrFailCleanly) {
  // The constant seed makes a failing text come up again on the next run with the same standard
  // library.
  std::mt19937 gen(20240611);
  const auto readers = allReaders();
  for (int i = 0; i < 4000; ++i) {
    const std::string text = randomText(gen);
    for (const auto& r : readers) {
      SCOPED_TRACE(std::string(r.name) + " on \"" + text + "\"");
      r.check(text);
      // An ASSERT inside a check leaves only that check, so the failure is looked up here to end
      // the test before thousands of further reports pile up.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(ReadersFuzz, AdversarialInputsTakeLinearTime) {
  constexpr std::size_t kMiB = 1 << 20;
  auto repeat = [](std::string_view s, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + s.size());
    while (out.size() < bytes) out += s;
    return out;
  };
  // The pieces one after the other, appended rather than concatenated with
  // +: GCC 12 at -O3 reports a false -Wrestrict for a literal +
  // std::string&& (GCC bugs 105329, 105651).
  auto cat = [](std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
  };
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"open parens", std::string(kMiB, '(')},
      {"open brackets", std::string(kMiB, '[')},
      {"open braces", std::string(kMiB, '{')},
      {"digits", std::string(kMiB, '9')},
      {"hex digits", cat({"0x", std::string(kMiB, 'f')})},
      {"fraction digits", cat({"1.", std::string(kMiB, '1')})},
      {"huge exponent", "1e999999999999"},
      {"huge exponent digits", cat({"1e", std::string(kMiB, '9')})},
      {"one long symbol", std::string(kMiB, '-')},
      {"minus signs", cat({repeat("- ", kMiB), "5"})},
      {"minus and parens", repeat("-(", kMiB)},
      {"tuple openings", repeat("(1,", kMiB)},
      {"list openings", repeat("[(", kMiB)},
      {"record openings", repeat("Mk {uid = (", kMiB)},
      {"long text literal", cat({"\"", std::string(kMiB, 'a'), "\""})},
      {"long escape", cat({"\"\\", std::string(kMiB, '9'), "\""})},
      {"open text literal", cat({"\"", repeat("\\SO", kMiB)})},
  };
  const auto readers = allReaders();
  for (const auto& [name, text] : inputs) {
    for (const auto& r : readers) {
      SCOPED_TRACE(std::string(r.name) + " on " + name);
      // The CPU time of this thread counts the reader's own work, whatever
      // else the machine runs. The bound is a hang guard, generous for a
      // sanitized debug build: a linear reader needs well under a second
      // here, a quadratic one hours.
      const auto start = threadCpuTime();
      r.read(text);
      EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(60));
    }
  }
}

// A reader that used a stack frame for each parenthesis would risk exhausting the call stack at
// half a million levels.
TEST(ReadersFuzz, DeepNestingStillReads) {
  constexpr std::size_t kDepth = 500'000;
  const std::string open(kDepth, '(');
  const std::string close(kDepth, ')');
  EXPECT_EQ(readFirst(intReader, open + "-5" + close), -5);
  // The innermost parentheses belong to the pair itself and the others are redundant grouping. The
  // next check removes one closing parenthesis, and the reading must then fail.
  EXPECT_EQ(readFirst(pairReader, open + "1,2" + close), (std::pair{1, 2}));
  EXPECT_FALSE(readFirst(pairReader, open + "1,2" + close.substr(1)));
  auto pkg = readFirst(packageReader, open + "Mk {uid = 1, dest = (5,5), weight = 10}" + close);
  ASSERT_TRUE(pkg);
  EXPECT_EQ(pkg->weight, 10);
}

}  // namespace
}  // namespace model
