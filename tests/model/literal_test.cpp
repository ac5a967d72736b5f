/*
 * Pins down the reading and writing of literals from model/literal.h: the token stream, the
 * readers built on it, the writers, and the round trip between the two. Tables pair each input
 * text with its expected value, where nullopt means the text must be refused. The readers take a
 * Parser and a precedence, so the small lambdas here combine them into pairs, lists and nestings
 * and hand the result to readFirst or readsPrec. readFirst yields the value alone, so trailing
 * text such as "junk" does not fail a case, while readsPrec also gives the unread rest. The random
 * inputs come from generators with fixed seeds.
 */
#include "model/literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace model {
namespace {

using IntPair = std::pair<std::int32_t, std::int32_t>;

// Being at namespace scope and without captures, it can be named inside other reader lambdas and
// passed on as an element reader, as the nested pair and list tests do.
constexpr auto pairReader = [](Parser& p, int prec) {
  return readPair(p, prec, intReader, intReader);
};

// Text left after the number is ignored, so "12abc" gives 12; nullopt means that no number could
// be read at the start.
std::optional<mpz_class> readBig(std::string_view text) { return readFirst(integerReader, text); }

// With no base given, mpz_class picks it from the prefix, so a leading 0 would make the expected
// value octal. Write the decimal strings in the tables without leading zeros.
mpz_class big(const char* decimal) { return mpz_class(decimal); }

TEST(Tokens, KindsAndBoundaries) {
  struct Case {
    std::string text;
    std::vector<std::pair<TokenKind, std::string>> tokens;  // up to End or Error
  };
  using K = TokenKind;
  // A token takes only what completes it. In "12.x" no digit follows the point, so 12 stands
  // alone, while "12.5" is one NonWhole; "12e+" likewise falls apart, but "12E+3" is a single
  // Whole because its exponent is not negative. Adjacent symbol characters join, so "=-5" gives
  // "=-" and then 5. An Error token's text is everything from the bad spot to the end, as "0x 2"
  // shows.
  const std::vector<Case> cases = {
      {"12abc", {{K::Whole, "12"}, {K::Word, "abc"}, {K::End, ""}}},
      {"0b101", {{K::Whole, "0"}, {K::Word, "b101"}, {K::End, ""}}},
      {"0x1Fg", {{K::Whole, "0x1F"}, {K::Word, "g"}, {K::End, ""}}},
      {"12.x 12.5 1e-3 1.5e3", {{K::Whole, "12"}, {K::Symbol, "."}, {K::Word, "x"},
                                {K::NonWhole, "12.5"}, {K::NonWhole, "1e-3"},
                                {K::NonWhole, "1.5e3"}, {K::End, ""}}},
      {"12e+ 12E+3", {{K::Whole, "12"}, {K::Word, "e"}, {K::Symbol, "+"},
                      {K::Whole, "12E+3"}, {K::End, ""}}},
      {"uid =-5", {{K::Word, "uid"}, {K::Symbol, "=-"}, {K::Whole, "5"}, {K::End, ""}}},
      {"a_b'c _x", {{K::Word, "a_b'c"}, {K::Punct, "_"}, {K::Word, "x"}, {K::End, ""}}},
      {"\xa0\t\v\f\r\n \xc0\xff", {{K::Word, "\xc0\xff"}, {K::End, ""}}},
      {"'a' '\\n' \"x,(y\" z", {{K::CharLit, "'a'"}, {K::CharLit, "'\\n'"},
                                 {K::TextLit, "\"x,(y\""}, {K::Word, "z"}, {K::End, ""}}},
      {"a \xd7 b", {{K::Word, "a"}, {K::Error, "\xd7 b"}}},
      {"1 0x 2", {{K::Whole, "1"}, {K::Error, "0x 2"}}},
      {"\"open", {{K::Error, "\"open"}}},
      {"'ab'", {{K::Error, "'ab'"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parser p(c.text);
    for (const auto& [kind, text] : c.tokens) {
      EXPECT_EQ(p.peek().kind, kind);
      EXPECT_EQ(p.peek().text, text);
      // This also runs on the closing End or Error token, which is what the check after the loop
      // depends on.
      p.advance();
    }
    // The last token stays put.
    EXPECT_EQ(p.peek().kind, c.tokens.back().first);
  }
}

TEST(Tokens, ParenthesisKnowsWhetherItOpensATuple) {
  // The answers come in the order of the "(": the outermost has commas of its own, and so does the
  // group around 1 and 2. The one around 5 and both around 6 hold no comma, and in the last group
  // the comma belongs to the braces, so those four are false.
  const std::string text = "( ( 1 , 2 ) , [ 3 , 4 ] , ( 5 ) , ( ( 6 ) ) , ( { a , b } ) )";
  Parser p(text);
  std::vector<bool> opens;
  while (p.peek().kind != TokenKind::End) {
    if (p.atPunct('(')) opens.push_back(p.parenOpensTuple());
    p.advance();
  }
  EXPECT_EQ(opens, (std::vector<bool>{true, true, false, false, false, false}));
}

// Whether each "(" opens a tuple, by the plain definition: walk its group,
// counting depth, until a "," at its own level or the group's end.
std::vector<bool> tupleOpeningsByDefinition(std::string_view text) {
  std::vector<Token> tokens;
  // The token is stored before the end test, so the list includes the closing End or Error. Error
  // has to stop the loop as well, because advancing past it does not move on and End would never
  // come.
  for (Parser p(text);; p.advance()) {
    tokens.push_back(p.peek());
    if (p.peek().kind == TokenKind::End || p.peek().kind == TokenKind::Error) break;
  }
  auto punct = [&](std::size_t k, std::string_view set) {
    // The kind is tested first because an End token has empty text, which has no first character
    // to look up.
    return tokens[k].kind == TokenKind::Punct && set.find(tokens[k].text[0]) != std::string_view::npos;
  };
  std::vector<bool> opens;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!punct(k, "(")) continue;
    bool tuple = false;
    std::size_t depth = 1;
    // A group that is never closed still counts as a tuple once a comma turns up at its level:
    // "(1," gives true, "(1" gives false.
    for (std::size_t j = k + 1; j < tokens.size() && depth > 0 && !tuple; ++j) {
      // Bracket kinds are not matched against each other. In "([),x" the depth goes 1, 2, 1, so
      // the comma is at the level of the "(" and makes it a tuple.
      if (punct(j, "([{")) ++depth;
      else if (punct(j, ")]}")) --depth;
      else if (depth == 1 && punct(j, ",")) tuple = true;
    }
    opens.push_back(tuple);
  }
  return opens;
}

// Random nestings with long gaps between the brackets (the parser keeps the
// distance between open "(" compactly, in one byte or several), walked from
// the start and again after a reset to the start.
TEST(Tokens, TupleOpeningsMatchTheirDefinition) {
  std::mt19937 gen(99);
  // The last two pieces are literals with a parenthesis or comma inside, which must not count as
  // punctuation when they are read as whole tokens.
  const std::vector<std::string> pieces = {"(", "(", ")", "[", "]", "{", "}", ",", "x", "1",
                                           "\"a,(\"", "'('"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(1, 60)(gen);
    for (int i = 0; i < n; ++i) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(gen)];
      // A draw of 0 to 2 puts in that many spaces, and 3 puts in 100 to 20000. Distances between
      // brackets therefore fall on both sides of 255, the largest number one byte can hold.
      const int gap = std::uniform_int_distribution<int>(0, 3)(gen);
      if (gap == 3) text += std::string(std::uniform_int_distribution<int>(100, 20000)(gen), ' ');
      else text += std::string(gap, ' ');
    }
    SCOPED_TRACE(text.size() > 200 ? text.substr(0, 200) : text);
    const std::vector<bool> expected = tupleOpeningsByDefinition(text);
    Parser p(text);
    for (int walk = 0; walk < 2; ++walk) {
      std::vector<bool> opens;
      for (; p.peek().kind != TokenKind::End && p.peek().kind != TokenKind::Error; p.advance()) {
        if (p.atPunct('(')) opens.push_back(p.parenOpensTuple());
      }
      EXPECT_EQ(opens, expected);
      p.reset(0);
    }
  }
}

TEST(Tokens, RestIsTheTextAfterTheLastConsumedToken) {
  Parser p("  ab  cd ");
  EXPECT_EQ(p.rest(), "  ab  cd ");
  p.advance();
  EXPECT_EQ(p.rest(), "  cd ");
  // The mark is taken with "ab" consumed and "cd" only peeked at, so resetting to it brings back "
  // cd ", including the spaces before the word.
  const std::size_t mark = p.position();
  p.advance();
  // The parser is already at End here, so this call consumes nothing: the trailing space stays in
  // the rest, as it belongs to no consumed token.
  p.advance();
  EXPECT_EQ(p.rest(), " ");
  p.reset(mark);
  EXPECT_EQ(p.rest(), "  cd ");
  EXPECT_EQ(readsPrec(intReader, 0, "12abc")->second, "abc");
  EXPECT_EQ(readsPrec(intReader, 0, "(5) x")->second, " x");
}

// Machine integers, with the unbounded reading beside them.
TEST(Integers, ReadFirstTable) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> machine;
    std::optional<std::string> unbounded;  // decimal; set whenever machine is, unless noted
  };
  // The machine value is the unbounded one wrapped to 32 bits: 4294967301 is 2^32 + 5 and gives 5,
  // and 3e9 less 2^32 is -1294967296. 1e31 is 2^31 times an odd number, so just the top bit
  // remains and the result is the minimum; 1e32 is a multiple of 2^32 and gives 0. Signs depend on
  // the tokens: "- -5" is two minus signs and reads as 5, but "--5" starts with one symbol "--"
  // and is refused.
  const std::vector<Case> cases = {
      {"5", 5, "5"},
      {"  \n\n 5", 5, "5"},
      {"\xa0" "5", 5, "5"},
      {"-5", -5, "-5"},
      {"- 5", -5, "-5"},
      {"(-5)", -5, "-5"},
      {"-(5)", -5, "-5"},
      {"( 5 )", 5, "5"},
      {"((5))", 5, "5"},
      {"(5))", 5, "5"},
      {"- -5", 5, "5"},
      {"-(-(5))", 5, "5"},
      {"+5", std::nullopt, std::nullopt},
      {"--5", std::nullopt, std::nullopt},
      {"-+5", std::nullopt, std::nullopt},
      {"12abc", 12, "12"},
      {"12 abc", 12, "12"},
      {"12)", 12, "12"},
      {"12.x", 12, "12"},
      {"12.", 12, "12"},
      {"12.5", std::nullopt, std::nullopt},
      {"1e-3", std::nullopt, std::nullopt},
      {"1.5e3", std::nullopt, std::nullopt},
      {"0.0", std::nullopt, std::nullopt},
      {"12e3", 12000, "12000"},
      {"12E+3", 12000, "12000"},
      {"5e0", 5, "5"},
      {"1e-0", 1, "1"},
      {"12e", 12, "12"},
      {"12e+", 12, "12"},
      {"12ex", 12, "12"},
      {"12e3x", 12000, "12000"},
      {"0x1F", 31, "31"},
      {"0X1f", 31, "31"},
      {"0x1f", 31, "31"},
      {"0o17", 15, "15"},
      {"0O17", 15, "15"},
      {"0x1.8", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"0xg", std::nullopt, std::nullopt},
      {"0o9", std::nullopt, std::nullopt},
      {"0b101", 0, "0"},
      {"007", 7, "7"},
      {"08", 8, "8"},
      {"4294967296", 0, "4294967296"},
      {"4294967301", 5, "4294967301"},
      {"2147483648", std::numeric_limits<std::int32_t>::min(), "2147483648"},
      {"-2147483648", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {"-2147483649", 2147483647, "-2147483649"},
      {"3e9", -1294967296, "3000000000"},
      {"0xFFFFFFFFF", -1, "68719476735"},
      {"1e31", std::numeric_limits<std::int32_t>::min(), "10000000000000000000000000000000"},
      {"1e32", 0, "100000000000000000000000000000000"},
      {"3e32", 0, "300000000000000000000000000000000"},
      {"1e999999999999999999999", 0, std::nullopt},  // exponent too large to form
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"(5", std::nullopt, std::nullopt},
      {"((5)", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"'5'", std::nullopt, std::nullopt},
      {"\"5\"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(intReader, c.text), c.machine);
    auto wide = readBig(c.text);
    // An assertion rather than an expectation, because the comparison below dereferences
    // c.unbounded whenever a value was read.
    ASSERT_EQ(wide.has_value(), c.unbounded.has_value());
    if (wide) {
      EXPECT_EQ(*wide, big(c.unbounded->c_str()));
    }
  }
}

// Long numerals are converted in pieces and joined: the value is GMP's own,
// at and around the piece boundaries, in every base, with leading zeros and
// runs of zeros inside.
TEST(Integers, LongNumeralsInEveryBase) {
  std::mt19937 gen(7);
  for (int base : {10, 16, 8}) {
    const std::string digitsOf = std::string("0123456789abcdef").substr(0, std::size_t(base));
    for (std::size_t length : {std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(16383),
                               std::size_t(16384), std::size_t(16385), std::size_t(3 * 16384 + 5),
                               std::size_t(100000)}) {
      // The two leading zeros make the string two digits longer than the length in the trace. They
      // must not change the base: in decimal the numeral starts with 00 and is still decimal.
      std::string digits = "00";
      for (std::size_t i = 0; i < length; ++i) {
        digits += gen() % 5 == 0 ? '0' : digitsOf[gen() % digitsOf.size()];
      }
      // Overwrites the middle with zeros without changing the length, since a third of the string
      // always fits in its second half. For length 100000 the string has 100002 digits and the run
      // covers 20000 from index 50001, more than the 16384 around which the longer lengths are
      // chosen.
      digits.replace(digits.size() / 2, std::min<std::size_t>(20000, digits.size() / 3),
                     std::min<std::size_t>(20000, digits.size() / 3), '0');
      SCOPED_TRACE(std::to_string(base) + ": " + std::to_string(length) + " digits");
      const std::string prefix = base == 16 ? "0x" : base == 8 ? "0o" : "";
      // The base is passed explicitly; left to the prefix, the leading zeros would make GMP take
      // the digits as octal.
      mpz_class expected(digits, base);
      EXPECT_EQ(readBig(prefix + digits), expected);
      EXPECT_EQ(readBig("-(" + prefix + digits + ")"), -expected);
    }
  }
}

TEST(Integers, UnboundedExponentIsBounded) {
  auto atBound = readBig("7e" + std::to_string(kMaxUnboundedExponent));
  ASSERT_TRUE(atBound);
  EXPECT_EQ(showInteger(*atBound), "7" + std::string(kMaxUnboundedExponent, '0'));
  EXPECT_FALSE(readBig("7e" + std::to_string(kMaxUnboundedExponent + 1)));
  // The bound applies to the unbounded reader only. The machine reader still answers, and with 0,
  // because a power of ten from 10^32 on is a multiple of 2^32.
  EXPECT_EQ(readFirst(intReader, "7e" + std::to_string(kMaxUnboundedExponent + 1)), 0);
}

// At precedence 11 the writers put a negative number in parentheses, but the readers accept it
// there with or without them.
TEST(Integers, NumbersIgnorePrecedence) {
  for (const char* text : {"-1", "(-1)", "- 1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readsPrec(intReader, 11, text)->first, -1);
    EXPECT_EQ(readsPrec(integerReader, 11, text)->first, -1);
  }
}

TEST(Tuples, Pairs) {
  struct Case {
    std::string text;
    std::optional<IntPair> value;
  };
  // A "(" around a whole pair only groups, as in "((5,6))", where the comma lies one level deeper.
  // In "((1),(-2))" the outer "(" is the pair's own and the inner ones group single numbers.
  // Grouping never supplies a missing component, so "((5))" is refused.
  const std::vector<Case> cases = {
      {"(1,2)", IntPair{1, 2}},
      {" ( 1 , 2 ) ", IntPair{1, 2}},
      {"((1),(-2))", IntPair{1, -2}},
      {"(-1,-2)", IntPair{-1, -2}},
      {"( (3) , -4 )", IntPair{3, -4}},
      {"((5,6))", IntPair{5, 6}},
      {"(((1,2)))", IntPair{1, 2}},
      {"(\n7\n,\n8\n) rest", IntPair{7, 8}},
      {"(1,)", std::nullopt},
      {"(1 2)", std::nullopt},
      {"(1,2,3)", std::nullopt},
      {"(5)", std::nullopt},
      {"((5))", std::nullopt},
      {"1,2", std::nullopt},
      {"(1,2", std::nullopt},
      {"((1,2)", std::nullopt},
      {"(,1,2)", std::nullopt},
      {"[1,2]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(pairReader, c.text), c.value);
  }
}

TEST(Tuples, NestedAndTriples) {
  // The first component is itself a pair with its own parentheses. "(((1,2)),3)" has an extra
  // group around that component, and "(((1,2),3))" has one around the whole.
  auto nested = [](Parser& p, int prec) { return readPair(p, prec, pairReader, intReader); };
  for (const char* text : {"((1,2),3)", "(((1,2)),3)", "(((1,2),3))", "( ( (1) , 2 ) , (3) )"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readFirst(nested, text), (std::pair{IntPair{1, 2}, 3}));
  }
  // Nesting is not inferred: a flat triple is not a pair whose first half is a pair, and "((1,2))"
  // is just the pair (1,2) in a group, with nothing to serve as the second component.
  EXPECT_FALSE(readFirst(nested, "(1,2,3)"));
  EXPECT_FALSE(readFirst(nested, "((1,2))"));
  // Parentheses taken around a core that reads a tuple leave it its "(".
  EXPECT_EQ(readFirst([](Parser& p, int prec) { return readParens(p, prec, pairReader); },
                      "( ((1,2)) )"),
            (IntPair{1, 2}));

  auto triple = [](Parser& p, int prec) {
    return readTuple(p, prec, intReader, integerReader, pairReader);
  };
  // The outermost parentheses only group. The three components go through three different readers,
  // so the second comes back as an mpz_class and the third as a pair.
  auto t = readFirst(triple, "((1, -2, (3,4)))");
  ASSERT_TRUE(t);
  EXPECT_EQ(std::get<0>(*t), 1);
  EXPECT_EQ(std::get<1>(*t), -2);
  EXPECT_EQ(std::get<2>(*t), (IntPair{3, 4}));
  EXPECT_FALSE(readFirst(triple, "(1,2)"));
  EXPECT_FALSE(readFirst(triple, "(1,2,(3,4),5)"));
}

TEST(Lists, ReadTable) {
  constexpr auto ints = [](Parser& p, int prec) { return readList(p, prec, intReader); };
  struct Case {
    std::string text;
    std::optional<std::vector<std::int32_t>> value;
  };
  // A comma must stand between two elements, so leading, trailing and doubled commas are all
  // refused, and so is a list closed by the wrong bracket. Each element may be grouped or written
  // in hex, as "(2)" and "0x3" are.
  const std::vector<Case> cases = {
      {"[]", std::vector<std::int32_t>{}},
      {"[ ]", std::vector<std::int32_t>{}},
      {"[1]", std::vector<std::int32_t>{1}},
      {"([1, 2])", std::vector<std::int32_t>{1, 2}},
      {"[\n-1\n,\n(2)\n,0x3] junk", std::vector<std::int32_t>{-1, 2, 3}},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[,]", std::nullopt},
      {"[1,,2]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[1", std::nullopt},
      {"[1)", std::nullopt},
      {"(1,2)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(ints, c.text), c.value);
  }

  auto pairs = readFirst([](Parser& p, int prec) { return readList(p, prec, pairReader); },
                         "[ (1,2) ,\n(3,4)] junk");
  EXPECT_EQ(pairs, (std::vector<IntPair>{{1, 2}, {3, 4}}));

  auto nested = readFirst(
      [](Parser& p, int prec) {
        // The inner list is an ordinary element, so it may be empty or stand in parentheses of its
        // own, like "([2,3])".
        return readList(p, prec, [](Parser& q, int pr) { return readList(q, pr, intReader); });
      },
      "[[1],[],([2,3])]");
  EXPECT_EQ(nested, (std::vector<std::vector<std::int32_t>>{{1}, {}, {2, 3}}));
}

enum class Compass { N, E, S, W };

TEST(Words, ExactWholeWordsOnly) {
  auto compass = [](Parser& p, int prec) {
    return readWordAlternative<Compass>(
        p, prec, {{"N", Compass::N}, {"E", Compass::E}, {"S", Compass::S}, {"W", Compass::W}});
  };
  struct Case {
    std::string text;
    std::optional<Compass> value;
  };
  // The whole word token has to match, with case. Digits and quotes continue a word, so "N2" and
  // "N'" are different words, whereas the comma in "W," ends it and is left unread.
  const std::vector<Case> cases = {
      {"N", Compass::N},       {"(N)", Compass::N}, {" ((E)) ", Compass::E},
      {"N rest", Compass::N},  {"W,", Compass::W},  {"N2", std::nullopt},
      {"North", std::nullopt}, {"n", std::nullopt}, {"N'", std::nullopt},
      {"(N", std::nullopt},    {"", std::nullopt},  {"\"N\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(compass, c.text), c.value);
  }
  EXPECT_EQ(readsPrec(compass, 11, "S")->first, Compass::S);
}

TEST(Texts, ReadEscapes) {
  struct Case {
    std::string text;
    std::optional<std::string> value;
  };
  using namespace std::string_literals;
  // The s suffix keeps the length of expected values that contain a zero byte. The longest escape
  // name wins, so "\SOH" is the single byte 1 and "\SO\&H" is byte 14 followed by H; "\&" itself
  // adds nothing. A backslash, blanks and a second backslash form a gap that vanishes, which is
  // why the b after it is a plain letter and not a backspace. Control escapes take the character
  // less 64: "\^A" is 1 and "\^_" is 31. Numbers stop at 255, so "\256" and "\x100" are refused.
  const std::vector<Case> cases = {
      {R"("")", ""s},
      {R"("abc, (d")", "abc, (d"s},
      {R"( ( "x" ) )", "x"s},
      {R"("\"\\\a\b\t\n\v\f\r")", "\"\\\a\b\t\n\v\f\r"s},
      {R"("\NUL\SOH\US\DEL\SP")", "\0\x01\x1f\x7f "s},
      {R"("\SOH")", "\x01"s},
      {R"("\SO\&H")", "\x0eH"s},
      {R"("\233\&1\t")", "\xe9" "1\t"s},
      {R"("\0\255")", "\0\xff"s},
      {R"("\x41\X")", std::nullopt},
      {R"("\x41\o101\^A\^@\^_")", "AA\x01\0\x1f"s},
      {"\"a\\ \n \\b\"", "ab"s},
      {R"("\256")", std::nullopt},
      {R"("\x100")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\^a")", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"('a')", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readFirst(readText, c.text), c.value);
  }
}

TEST(Writers, Numbers) {
  struct Case {
    int prec;
    std::int64_t n;
    std::string text;
  };
  // Parentheses appear only when the number is negative and the precedence is above 6: -3 is bare
  // at 6 and wrapped at 7, while 3 stays bare even at 11.
  const std::vector<Case> cases = {
      {0, 0, "0"},     {0, -3, "-3"},    {6, -3, "-3"},   {7, -3, "(-3)"},
      {11, -3, "(-3)"}, {11, 3, "3"},    {0, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from a non-empty string shows that the writers append and leave what is already
    // there alone. The other tests therefore clear their output between uses.
    std::string a = "<";
    showsInt(a, c.prec, c.n);
    EXPECT_EQ(a, "<" + c.text);
    std::string b = "<";
    showsInteger(b, c.prec, mpz_class(static_cast<long>(c.n)));
    EXPECT_EQ(b, "<" + c.text);
  }
  EXPECT_EQ(showInteger(big("-123456789012345678901234567890")), "-123456789012345678901234567890");
}

TEST(Writers, TuplesListsAndConstructors) {
  std::string out;
  showsPair(out, IntPair{-3, 4}, intWriter, intWriter);
  EXPECT_EQ(out, "(-3,4)");
  out.clear();
  showsTuple(out, std::tuple{1, mpz_class(-2), 3}, intWriter, integerWriter, intWriter);
  EXPECT_EQ(out, "(1,-2,3)");
  out.clear();
  showsList(out, std::vector<std::int32_t>{}, intWriter);
  EXPECT_EQ(out, "[]");
  out.clear();
  showsList(out, std::vector<IntPair>{{1, -2}, {3, 4}}, [](std::string& o, const IntPair& v) {
    showsPair(o, v, intWriter, intWriter);
  });
  EXPECT_EQ(out, "[(1,-2),(3,4)]");

  // A constructor with one number field, as an event writer builds it.
  auto picked = [](int prec, std::int32_t id) {
    std::string o;
    // openParen reports whether it wrote a "(", and closeParen needs that same flag for the two to
    // balance. The name binds at 10, so precedence 11 wraps the whole term. The field is written
    // at 11, which is why -3 gets its own parentheses.
    const bool opened = openParen(o, prec);
    o += "Picked ";
    showsInt(o, 11, id);
    closeParen(o, opened);
    return o;
  };
  EXPECT_EQ(picked(0, -3), "Picked (-3)");
  EXPECT_EQ(picked(10, 3), "Picked 3");
  EXPECT_EQ(picked(11, 3), "(Picked 3)");
}

TEST(Writers, TextEscapes) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string written;
  };
  // "\&" is written only where the next character would change the escape: between "\SO" and H, or
  // between a numeric escape and a digit. "\SOI", "\160a" and "\SOH1" do without it. In the C++
  // literals, "\xe9" and "1" are split because a hex escape would otherwise swallow the 1.
  const std::vector<Case> cases = {
      {"plain text ~", R"("plain text ~")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {"\0\x06\x0f\x1f\x7f"s, R"("\NUL\ACK\SI\US\DEL")"},
      {"\x0eH", R"("\SO\&H")"},
      {"\x0eI\x0e", R"("\SOI\SO")"},
      {"\xe9" "1\t", R"("\233\&1\t")"},
      {"\x80\xff", R"("\128\255")"},
      {"\xa0" "a", R"("\160a")"},
      {"\x01" "1", R"("\SOH1")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string out;
    showsText(out, c.text);
    EXPECT_EQ(out, c.written);
  }
}

TEST(RoundTrip, Numbers) {
  for (std::int32_t n : {0, 1, -1, 42, -7, std::numeric_limits<std::int32_t>::max(),
                         std::numeric_limits<std::int32_t>::min()}) {
    for (int prec : {0, 11}) {
      SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(prec));
      std::string out;
      showsInt(out, prec, n);
      EXPECT_EQ(readFirst(intReader, out), n);
    }
  }
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 7, 300);
  // Negation and addition on mpz_class yield expression types, so they are converted back
  // explicitly: every item in the braced list must have the same type.
  for (const mpz_class& n : {mpz_class(0), power, mpz_class(-power), mpz_class(power + 1)}) {
    for (int prec : {0, 11}) {
      std::string out;
      showsInteger(out, prec, n);
      SCOPED_TRACE(out);
      EXPECT_EQ(readBig(out), n);
    }
  }
}

TEST(RoundTrip, PairsAndLists) {
  const std::vector<IntPair> values = {{0, 0}, {-3, 4}, {std::numeric_limits<std::int32_t>::min(), 7}};
  std::string out;
  showsList(out, values,
            [](std::string& o, const IntPair& v) { showsPair(o, v, intWriter, intWriter); });
  EXPECT_EQ(readFirst([](Parser& p, int prec) { return readList(p, prec, pairReader); }, out),
            values);
}

// Lists long enough to make room for the rest of their elements at once,
// inside another long list: they read whole, and the same text cut short,
// with commas and no elements at the end, does not read.
TEST(RoundTrip, LongListsOfLongLists) {
  std::vector<std::vector<std::int32_t>> values(3 * kLongList);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Every seventh list is long and the others hold 0 to 4 elements, so short, empty and long
    // lists alternate. List 7 has 2 * kLongList + 7 elements equal to 7, list 8 has three, and
    // list 10 is empty.
    values[i].assign(i % 7 == 0 ? 2 * kLongList + i : i % 5, std::int32_t(i));
  }
  std::string out;
  showsList(out, values, [](std::string& o, const std::vector<std::int32_t>& v) {
    showsList(o, v, intWriter);
  });
  constexpr auto lists = [](Parser& p, int prec) {
    return readList(p, prec, [](Parser& q, int pr) { return readList(q, pr, intReader); });
  };
  EXPECT_EQ(readFirst(lists, out), values);
  // The cut at half the text loses the outer closing bracket, and no bracket follows the commas,
  // so the list can never be complete.
  EXPECT_EQ(readFirst(lists, out.substr(0, out.size() / 2) + std::string(100000, ',')),
            std::nullopt);
}

TEST(RoundTrip, TextsOfEveryByte) {
  std::string all;
  // The counter is an int because a char could not reach 256, and the loop would not end.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string out;
  showsText(out, all);
  EXPECT_EQ(readFirst(readText, out), all);

  // Every ordered pair of bytes: the escapes that depend on the next
  // character (\SO before H, a numeric escape before a digit) all arise.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Braces make a string of these two characters; parentheses would select the constructor
      // that takes a count and a character.
      const std::string text{static_cast<char>(a), static_cast<char>(b)};
      out.clear();
      showsText(out, text);
      auto back = readFirst(readText, out);
      // An empty optional differs from any string, so a text that fails to read back is reported
      // here too. Returning at the first bad pair keeps one broken escape from filling the output
      // with failures from 65536 pairs.
      if (back != text) {
        ADD_FAILURE() << "bytes " << a << "," << b << " written as " << out;
        return;
      }
    }
  }
}

}  // namespace
}  // namespace model
