/*
 * Checks splitting at separators, taking the first match out of a list, and the small text helpers
 * against literal results. Each splitting case goes through both the character form on text and
 * the predicate form on a vector of chars, so the two have to agree. The tests share no state.
 */
#include "model/util.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/general/lists.h"

namespace model {
namespace {

using Strings = std::vector<std::string>;

bool isColon(char c) { return c == ':'; }

TEST(SplitByTest, ColonSeparatedPieces) {
  struct Case {
    const char* text;
    Strings pieces;
  };
  // A separator closes a piece rather than opening one, so "a:" gives one piece, ":" one empty
  // piece and the empty text none.
  const Case cases[] = {
      {"1:(2,3):cmd", {"1", "(2,3)", "cmd"}},
      {"a::b", {"a", "", "b"}},
      {"a:", {"a"}},
      {":a", {"", "a"}},
      {"", {}},
      {":", {""}},
      {"::", {"", ""}},
      {"abc", {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitByChar(':', c.text), c.pieces);
    const std::string text = c.text;
    std::vector<std::vector<char>> want;
    for (const std::string& p : c.pieces) want.emplace_back(p.begin(), p.end());
    EXPECT_EQ(splitBy(isColon, std::vector<char>(text.begin(), text.end())), want);
  }
}

TEST(ExtractFirstTest, TakesTheFirstMatch) {
  int tested = 0;
  auto isTwo = [&](int x) {
    ++tested;
    return x == 2;
  };
  auto r = extractFirst(isTwo, std::vector<int>{1, 2, 3, 2});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 2);
  EXPECT_EQ(r->second, (std::vector<int>{1, 3, 2}));
  // The search stops at the match, after testing 1 and 2; the later 2 stays in the remainder
  // untested.
  EXPECT_EQ(tested, 2);
  EXPECT_FALSE(extractFirst(isTwo, std::vector<int>{}));
  EXPECT_FALSE(extractFirst(isTwo, std::vector<int>{1, 3}));
}

TEST(TextTest, UnderscoreSpacesAndCommentMark) {
  EXPECT_EQ(underscoreSpaces("a  b\tc "), "a__b\tc_");
  EXPECT_EQ(underscoreSpaces(""), "");
  EXPECT_EQ(commentMark, "# ");
}

}  // namespace
}  // namespace model
