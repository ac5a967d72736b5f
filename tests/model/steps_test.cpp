// The general operations on steps, cells, pairs and draws.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <compare>
#include <functional>
#include <random>
#include <ranges>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/general/cells.h"
#include "model/general/comment.h"
#include "model/general/control_steps.h"
#include "model/general/draws.h"
#include "model/general/lists.h"
#include "model/general/pair_arithmetic.h"
#include "model/general/pairs.h"
#include "model/general/random_pairs.h"

namespace model {
namespace {

using Strings = std::vector<std::string>;

TEST(StepsTest, ListSteps) {
  std::vector<int> seen;
  auto positive = [&](int x) {
    seen.push_back(x);
    return x > 0;
  };
  const std::vector<int> items{3, -1, 4, -5};

  // The predicate logs its arguments, so the log shows where the walk stopped: 3 passes, -1 fails,
  // and 4 and -5 are not looked at.
  EXPECT_FALSE(allM(positive, items));
  EXPECT_EQ(seen, (std::vector<int>{3, -1}));
  EXPECT_TRUE(allM(positive, std::vector<int>{}));

  seen.clear();
  auto negative = [&](int x) {
    seen.push_back(x);
    return x < 0;
  };
  // The search ends at the first match as well, and the result is the element itself, not its
  // index or the predicate's answer.
  EXPECT_EQ(findM(negative, items), -1);
  EXPECT_EQ(seen, (std::vector<int>{3, -1}));
  EXPECT_FALSE(findM(negative, std::vector<int>{1, 2}));

  seen.clear();
  auto parts = partitionM(positive, items);
  EXPECT_EQ(parts.first, (std::vector<int>{3, 4}));
  EXPECT_EQ(parts.second, (std::vector<int>{-1, -5}));
  // Unlike the two searches above, partitioning tests each element once, in list order, and both
  // halves keep that order.
  EXPECT_EQ(seen, items);
}

TEST(StepsTest, ControlSteps) {
  int n = 0;
  std::string trace;
  // The condition is tested before each round, so the body sees n as 0, 1 and 2 and the test at 3
  // ends the loop.
  whileM([&] { return n < 3; }, [&] { trace += char('0' + n++); });
  EXPECT_EQ(trace, "012");

  n = 0;
  // The step is its own condition: it answers true at 1, 2 and 3 and false at 4, so the failing
  // call has still changed n.
  repeatWhileM([&] { return ++n < 4; });
  EXPECT_EQ(n, 4);

  n = 10;
  trace.clear();
  doUntilM([&] { trace += 'b'; }, [&] { return ++n > 0; });
  EXPECT_EQ(trace, "b");  // the body runs once even though the condition holds at once

  trace.clear();
  auto yes = [&] {
    trace += 'y';
    return true;
  };
  auto no = [&] {
    trace += 'n';
    return false;
  };
  whenM(yes, [&] { trace += 'W'; });
  whenM(no, [&] { trace += 'X'; });
  unlessM(no, [&] { trace += 'U'; });
  unlessM(yes, [&] { trace += 'X'; });
  // Reads as four calls: "yW", "n", "nU", "y". The condition runs once per call, and an X would
  // betray a body run on the wrong answer.
  EXPECT_EQ(trace, "yWnnUy");

  trace.clear();
  EXPECT_EQ(ifM(
                no, [] { return 1; }, [] { return 2; }),
            2);
  EXPECT_FALSE(andM(no, yes));
  EXPECT_TRUE(andM(yes, yes));
  EXPECT_TRUE(notM(no));
  // ifM gives the first n, and andM(no, yes) adds a single n because its second step is skipped.
  // andM(yes, yes) adds "yy" and notM the last n.
  EXPECT_EQ(trace, "nnyyn");

  EXPECT_EQ(applyStep([](int x) { return x * 2; }, 21), 42);
  trace.clear();
  // The step that yields the function must run before the step that yields its argument; the trace
  // "fx" fixes that order, and 41 + 1 gives 42.
  auto f = apM(
      [&] {
        trace += 'f';
        return [](int x) { return x + 1; };
      },
      [&] {
        trace += 'x';
        return 41;
      });
  EXPECT_EQ(f, 42);
  EXPECT_EQ(trace, "fx");

  Strings lines;
  asComment([&](const std::string& line) { lines.push_back(line); }, "hello");
  EXPECT_EQ(lines, Strings{"# hello"});
}

struct Record {
  int count = 1;
  std::string name = "r";
};

TEST(StepsTest, ElementsFieldsAndCells) {
  std::vector<int> v{1, 2, 3};
  modifyElement(v, 1, [](int x) { return x * 10; });
  EXPECT_EQ(v, (std::vector<int>{1, 20, 3}));
  // Index 3 is one past the last of three elements, and it must be reported by an exception.
  EXPECT_THROW(modifyElement(v, 3, [](int x) { return x; }), std::out_of_range);

  Record r;
  setFieldRef(r, &Record::name, "robot");
  // The update works on the value already in the field: the default count of 1 becomes 5.
  modifyFieldRef(r, &Record::count, [](int c) { return c + 4; });
  EXPECT_EQ(getFieldRef(r, &Record::count), 5);
  EXPECT_EQ(getFieldRef(r, &Record::name), "robot");

  auto cell = newCell(std::string("a"));
  writeCell(cell, "b");
  EXPECT_EQ(readCell(cell), "b");
}

TEST(StepsTest, PairsAndGroups) {
  // The flag only chooses the side and is dropped; the order within each side is that of the
  // input.
  const auto flagged =
      splitFlagged(std::vector<std::pair<bool, char>>{{true, 'a'}, {false, 'b'}, {true, 'c'}});
  EXPECT_EQ(flagged.first, (std::vector<char>{'a', 'c'}));
  EXPECT_EQ(flagged.second, (std::vector<char>{'b'}));

  EXPECT_EQ(swapPair(std::pair{1, 'x'}), std::pair('x', 1));
  EXPECT_EQ(mapSnd([](int x) { return std::to_string(x); }, std::pair{'k', 7}),
            std::pair('k', std::string("7")));
  EXPECT_EQ(onSnd(std::plus<>{}, std::pair{0, 2}, std::pair{'z', 3}), 5);
  // The first components, 9 and 0, would give the opposite answer, so this holds only if the
  // second ones are compared.
  EXPECT_TRUE(compareSnd(std::less<>{}, std::pair{9, 1}, std::pair{0, 2}));
  EXPECT_EQ(
      comparing([](const std::string& s) { return s.size(); }, std::string("bb"), std::string("a")),
      std::strong_ordering::greater);

  using Group = std::pair<std::vector<int>, int>;
  EXPECT_EQ(collapseGroup(std::vector<std::pair<int, int>>{{1, 9}, {2, 9}}), (Group{{1, 2}, 9}));

  // Groups come out in ascending key order, not in order of appearance: 20 is met first, yet 10
  // leads. Equal keys need not be adjacent, and members keep their input order.
  EXPECT_EQ(groupBySnd(std::vector<std::pair<int, int>>{{1, 20}, {2, 10}, {3, 20}}),
            (std::vector<Group>{{{2}, 10}, {{1, 3}, 20}}));
  EXPECT_EQ(groupByFst(std::vector<std::pair<int, int>>{{20, 1}, {10, 2}, {20, 3}}),
            (std::vector<std::pair<int, std::vector<int>>>{{10, {2}}, {20, {1, 3}}}));
  EXPECT_TRUE(groupBySnd(std::vector<std::pair<int, int>>{}).empty());
  // Stability across a longer, interleaved input.
  EXPECT_EQ(groupBySnd(std::vector<std::pair<char, int>>{
                {'a', 2}, {'b', 1}, {'c', 2}, {'d', 1}, {'e', 3}, {'f', 2}}),
            (std::vector<std::pair<std::vector<char>, int>>{
                {{'b', 'd'}, 1}, {{'a', 'c', 'f'}, 2}, {{'e'}, 3}}));
}

TEST(StepsDeathTest, AnEmptyGroupIsAnInternalFault) {
  // The call must end the process, so it runs in a child whose error output is matched against the
  // pattern. The brackets are escaped to be taken literally.
  EXPECT_DEATH(collapseGroup(std::vector<std::pair<int, int>>{}),
               "internal fault: check failed: .*: groupBy bug: it returned an \\[\\]");
}

TEST(StepsTest, PairArithmetic) {
  using namespace pair_arithmetic;
  using P = std::pair<int, long>;
  // The operands are std::pair, so argument-dependent lookup would not reach these operators; the
  // using directive above makes them visible.
  EXPECT_EQ(P(1, 2) + P(10, 20), P(11, 22));
  EXPECT_EQ(P(1, 2) - P(10, 20), P(-9, -18));
  // Multiplication goes component by component, 3 * 4 and -2 * 5, with no cross terms.
  EXPECT_EQ(P(3, -2) * P(4, 5), P(12, -10));
  EXPECT_EQ(-P(3, -2), P(-3, 2));
  EXPECT_EQ(abs(P(-3, 2)), P(3, 2));
  EXPECT_EQ(signum(P(-3, 0)), P(-1, 0));
  EXPECT_EQ(signum(P(7, -7)), P(1, -1));
  using Big = std::pair<mpz_class, mpz_class>;
  EXPECT_EQ(abs(Big(-5, 6)) + Big(1, 1), Big(6, 7));
  // A bare number must not turn into a pair implicitly.
  static_assert(!std::is_convertible_v<int, P>);

  std::string out;
  showsNumberPair(out, P(-3, 4));
  EXPECT_EQ(out, "(-3,4)");
  out.clear();
  // This value lies outside the 64-bit range, so the writer has to print the big number itself
  // without narrowing it.
  showsNumberPair(out, Big(mpz_class("-100000000000000000000"), 0));
  EXPECT_EQ(out, "(-100000000000000000000,0)");
}

TEST(StepsTest, RandomPairs) {
  // Two generators with one seed act as reference and subject: equal pairs show that the result
  // depends on the generator alone. Both bounds are inclusive.
  std::mt19937 a(5), b(5);
  for (int i = 0; i < 50; ++i) {
    const auto p = randomPair(a, -2, 2);
    EXPECT_EQ(p, randomPair(b, -2, 2));
    EXPECT_TRUE(p.first >= -2 && p.first <= 2 && p.second >= -2 && p.second <= 2);
  }
  // The two components are separate draws.
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < 200; ++i) seen.insert(randomPair(a, 0, 1));
  // All four combinations of 0 and 1 must turn up; a second component copied from the first would
  // leave only two.
  EXPECT_EQ(seen.size(), 4u);
  std::set<std::int32_t> wide;
  for (int i = 0; i < 20; ++i) wide.insert(randomPair<std::int32_t>(a).first);
  // Without bounds the values should spread widely. The limit of more than 15 distinct values in
  // 20 draws leaves room for a few chance repeats.
  EXPECT_GT(wide.size(), 15u);

  std::set<std::pair<int, int>> shared;
  for (int i = 0; i < 200; ++i) shared.insert(randomPair(0, 1));
  EXPECT_EQ(shared.size(), 4u);
  EXPECT_EQ(randomPair(3, 3), std::pair(3, 3));
  (void)randomPair<std::int64_t>();
}

TEST(StepsTest, RandomPairSequencesAreSuccessiveDraws) {
  std::mt19937 a(9), b(9);
  // Read through the iterators as std::views::take would: clang 14 cannot
  // compile libstdc++ 12's range adaptors.
  auto bounded = randomPairs(a, -3, 3);
  auto it = bounded.begin();
  for (int k = 0; k < 20; ++k, ++it) EXPECT_EQ(*it, randomPair(b, -3, 3));
  // Continues on the same generator, so its first pair must follow the twenty already drawn; a
  // sequence working on its own copy of the generator would fall out of step with b.
  auto unbounded = randomPairs<std::int32_t>(a);
  auto jt = unbounded.begin();
  for (int k = 0; k < 5; ++k, ++jt) EXPECT_EQ(*jt, randomPair<std::int32_t>(b));
  // Taking n elements drew exactly n pairs: both generators are in step.
  EXPECT_EQ(a(), b());
}

TEST(StepsTest, DrawsMakesOneDrawPerElementReached) {
  static_assert(std::ranges::view<Draws<int>> && std::ranges::input_range<Draws<int>>);
  int calls = 0;
  Draws<int> counting([&] { return ++calls; });
  auto it = counting.begin();
  // Obtaining the iterator draws nothing; the first draw waits for the first read. Reading the
  // same element again gives the stored value, so calls stays at 1.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(*it, 1);
  EXPECT_EQ(*it, 1);
  // The second element is passed unread, yet it still takes its draw.
  ++it;
  ++it;
  EXPECT_EQ(*it, 3);
  EXPECT_EQ(calls, 3);

  // Leaving an element after reading it makes no further draw.
  ++it;
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(*it, 4);
  EXPECT_EQ(calls, 4);

  // With the standard adaptors, where the compiler can build them: clang 14
  // cannot compile libstdc++ 12's range adaptors.
#if !defined(__clang__) || __clang_major__ > 14
  calls = 0;
  std::vector<int> taken;
  for (int v : Draws<int>([&] { return ++calls; }) | std::views::drop(1) | std::views::take(2))
    taken.push_back(v);
  // drop(1) passes over the first element, which still costs a draw, and take(2) yields 2 and 3.
  // It stops without reaching for a fourth, hence three calls.
  EXPECT_EQ(taken, (std::vector<int>{2, 3}));
  EXPECT_EQ(calls, 3);
#endif
}

}  // namespace
}  // namespace model
