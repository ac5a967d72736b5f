/*
 * Tests the text form of packages: single records, bracketed lists and whole location files.
 * Tables of accepted and refused spellings pin the syntax, and a round trip then ties the writer
 * to the reader by reading back what was written. Readings come back as optionals, which are
 * asserted before they are dereferenced. Because package equality looks at the uid only, read
 * packages are compared through expectSame.
 */
#include "model/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace model {
namespace {

// Packages compare by uid alone; these tests compare every field.
void expectSame(const Package& got, const Package& want) {
  // EXPECT rather than ASSERT, so one run reports every field that differs.
  EXPECT_EQ(got.uid, want.uid);
  EXPECT_EQ(got.dest, want.dest);
  EXPECT_EQ(got.weight, want.weight);
}

// Gives the value without the remaining text, so a caller cannot tell whether the whole input was
// used: a record followed by " trailing [junk" still counts as read.
std::optional<Package> read(std::string_view text) { return readFirst(packageReader, text); }

TEST(PackageRecord, VariantsThatRead) {
  struct Case {
    std::string text;
    Package want;
  };
  // Numbers may be hex, octal or carry an exponent: 0x10 gives 16, 0o7 gives 7, 1e3 gives 1000.
  // The uid wraps to 32 bits while the weight is unbounded, so 4294967297, which is 2^32 + 1,
  // becomes uid 1 but is kept in full as a weight.
  const std::vector<Case> cases = {
      {"Mk {uid = 1, dest = (5,5), weight = 10}", Mk(1, {5, 5}, 10)},
      {"Mk{uid=1,dest=(5,5),weight=10}", Mk(1, {5, 5}, 10)},
      {"\n Mk\n{\nuid\n=\n1\n,\ndest\n=\n(\n5\n,\n5\n)\n,\nweight\n=\n10\n}\n", Mk(1, {5, 5}, 10)},
      {"(Mk {uid = (1), dest = ((5,5)), weight = ((10))})", Mk(1, {5, 5}, 10)},
      {"((Mk {uid = 1, dest = (5,5), weight = 10}))", Mk(1, {5, 5}, 10)},
      {"Mk {uid = -1, dest = (-2,-3), weight = -4}", Mk(-1, {-2, -3}, -4)},
      {"Mk {uid = - 1, dest = ((-2),(3)), weight = -(4)}", Mk(-1, {-2, 3}, -4)},
      {"Mk {uid = 0x10, dest = (0o7,1e1), weight = 1e3}", Mk(16, {7, 10}, 1000)},
      {"Mk {uid = 4294967297, dest = (1,1), weight = 4294967297}",
       Mk(1, {1, 1}, mpz_class("4294967297"))},
      {"Mk {uid = 1, dest = (5,5), weight = 10} trailing [junk", Mk(1, {5, 5}, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = read(c.text);
    // ASSERT leaves the whole test on failure, which keeps the dereference below away from an
    // empty optional.
    ASSERT_TRUE(got);
    expectSame(*got, c.want);
  }
}

TEST(PackageRecord, VariantsThatDoNotRead) {
  // Each field must appear once, in the order uid, dest, weight, with nothing added. Spacing
  // matters after the equals sign: "uid = -1" reads but "uid =-1" does not. A decimal point is
  // refused even when the value is whole, as in 1.0, and the weight 1e5000 is refused although 1e3
  // reads.
  const std::vector<std::string> cases = {
      "Mk {dest = (5,5), uid = 1, weight = 10}",
      "Mk {uid = 1, weight = 10, dest = (5,5)}",
      "Mk {uid = 1, dest = (5,5)}",
      "Mk {uid = 1, uid = 1, dest = (5,5), weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight = 10, weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight = 10, size = 1}",
      "Mk {id = 1, dest = (5,5), weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight = 10,}",
      "mk {uid = 1, dest = (5,5), weight = 10}",
      "MK {uid = 1, dest = (5,5), weight = 10}",
      "Mk2 {uid = 1, dest = (5,5), weight = 10}",
      "Mk {uid = 1, dest = 5,5, weight = 10}",
      "Mk {uid = 1, dest = (5,5,5), weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight = 10.5}",
      "Mk {uid = 1.0, dest = (5,5), weight = 10}",
      "Mk {uid =-1, dest = (5,5), weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight =-10}",
      "Mk {uid == 1, dest = (5,5), weight = 10}",
      "Mk {uid = 1; dest = (5,5); weight = 10}",
      "Mk (uid = 1, dest = (5,5), weight = 10)",
      "Mk {uid = 1, dest = (5,5), weight = 10",
      "(Mk {uid = 1, dest = (5,5), weight = 10}",
      "Mk {uid = 1, dest = (5,5), weight = 1e5000}",
      "Mk uid = 1, dest = (5,5), weight = 10",
      "",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read(text));
  }
}

TEST(PackageRecord, PrecedenceAndRest) {
  const std::string text = "Mk {uid = 1, dest = (5,5), weight = 10}";
  // A bare record reads at precedence 10 and is refused at 11, where the parenthesised form is
  // needed. The closing parenthesis is part of that reading, so the rest begins right after it.
  EXPECT_TRUE(readsPackage(10, text));
  EXPECT_FALSE(readsPackage(11, text));
  const std::string wrapped = "(" + text + ") rest";  // the rest views into it
  auto inParens = readsPackage(11, wrapped);
  ASSERT_TRUE(inParens);
  expectSame(inParens->first, Mk(1, {5, 5}, 10));
  EXPECT_EQ(inParens->second, " rest");
}

TEST(PackageRecord, Writer) {
  EXPECT_EQ(showPackage(Mk(1, {5, 5}, 10)), "Mk {uid = 1, dest = (5,5), weight = 10}");
  EXPECT_EQ(showPackage(Mk(-1, {-2, 3}, -4)), "Mk {uid = -1, dest = (-2,3), weight = -4}");
  std::string out;
  showsPackage(out, 11, Mk(1, {5, 5}, 10));
  EXPECT_EQ(out, "(Mk {uid = 1, dest = (5,5), weight = 10})");
  // Emptied between writes so that each comparison sees the output of one call.
  out.clear();
  showsPackageList(out, {Mk(1, {5, 5}, 10), Mk(2, {1, 1}, 3)});
  EXPECT_EQ(out, "[Mk {uid = 1, dest = (5,5), weight = 10},Mk {uid = 2, dest = (1,1), weight = 3}]");
  out.clear();
  showsPackageList(out, {});
  EXPECT_EQ(out, "[]");
}

TEST(PackageRecord, RoundTrip) {
  const std::vector<Package> pkgs = {
      Mk(0, {0, 0}, 0),
      Mk(-1, {-2, 3}, -4),
      Mk(std::numeric_limits<std::int32_t>::min(), {std::numeric_limits<std::int32_t>::max(), -7},
         mpz_class("-123456789012345678901234567890")),
  };
  for (const Package& pkg : pkgs) {
    // The text is bare at 0 and parenthesised at 11. Reading back at the level used for writing
    // shows that the writer adds parentheses where the reader demands them.
    for (int prec : {0, 11}) {
      std::string out;
      showsPackage(out, prec, pkg);
      SCOPED_TRACE(out);
      auto back = readsPackage(prec, out);
      ASSERT_TRUE(back);
      expectSame(back->first, pkg);
      EXPECT_EQ(back->second, "");
    }
  }
  std::string list;
  showsPackageList(list, pkgs);
  auto back = readsPackages(list);
  ASSERT_TRUE(back);
  // Has to stop the test on a mismatch, because the loop below indexes the read list by positions
  // in pkgs.
  ASSERT_EQ(back->first.size(), pkgs.size());
  for (std::size_t i = 0; i < pkgs.size(); ++i) expectSame(back->first[i], pkgs[i]);
}

TEST(PackageRecord, EqualityIsByUid) {
  EXPECT_EQ(Mk(1, {5, 5}, 10), Mk(1, {2, 2}, 99));
  EXPECT_NE(Mk(1, {5, 5}, 10), Mk(2, {5, 5}, 10));
}

TEST(PackageList, ReadsOnlyTheListForm) {
  auto two = readsPackages(
      " [ Mk {uid = 1, dest = (5,5), weight = 10} ,\n(Mk {uid = 2, dest = (1,1), weight = 3})] x");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->first.size(), 2u);
  expectSame(two->first[1], Mk(2, {1, 1}, 3));
  EXPECT_EQ(two->second, " x");
  EXPECT_TRUE(readsPackages("[]"));
  // A lone package is not taken as a list of one, and a comma before the closing bracket is
  // refused.
  EXPECT_FALSE(readsPackages("Mk {uid = 1, dest = (5,5), weight = 10}"));
  EXPECT_FALSE(readsPackages("[Mk {uid = 1, dest = (5,5), weight = 10},]"));
}

TEST(PackLocations, FileText) {
  const std::string file =
      "[ ((1,1), [Mk {uid = 1, dest = (5,5), weight = 10},\n"
      "           Mk {uid = 2, dest = (3,-4), weight = 1e2}]),\n"
      "  ((2,3), []) ]\n"
      "this text after the list is ignored (\n";
  auto entries = readPackLocations(file);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  // The parentheses around the braced value keep the macro from splitting its argument at the
  // comma.
  EXPECT_EQ((*entries)[0].first, (Position{1, 1}));
  ASSERT_EQ((*entries)[0].second.size(), 2u);
  expectSame((*entries)[0].second[1], Mk(2, {3, -4}, 100));
  EXPECT_EQ((*entries)[1].first, (Position{2, 3}));
  EXPECT_TRUE((*entries)[1].second.empty());

  // An empty list is a successful reading, distinct from the empty optional that refused text
  // gives.
  EXPECT_EQ(readPackLocations("[]"), EntryList{});
  // Text after the list is ignored, but text before it is not. One bad package, such as a weight
  // of 10.5, refuses the whole file.
  const std::vector<std::string> invalid = {
      "",
      "junk [((1,1),[])]",
      "[((1,1),[])",
      "[((1,1))]",
      "[(1,1),[]]",
      "[((1,1),Mk {uid = 1, dest = (5,5), weight = 10})]",
      "[((1,1),[],[])]",
      "[((1,1),[Mk {uid = 1, dest = (5,5), weight = 10.5}])]",
      "((1,1),[])",
  };
  for (const auto& text : invalid) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readPackLocations(text));
  }
}

}  // namespace
}  // namespace model
