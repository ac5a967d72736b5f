// Random texts fed to the readers of directions, squares, positions, events
// and maps: they must never throw or crash, every rest they give must be a
// suffix of the input, and whatever they read must write back to a text
// that reads as the same value.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/board.h"
#include "model/event.h"
#include "model/general/directions.h"
#include "model/general/event_text.h"
#include "model/general/squares.h"

namespace model {
namespace {

// Compares addresses, not characters: the rest must be a view into the buffer of `text` that ends
// where the text ends. An equal copy held elsewhere fails, and so does an empty rest that points
// anywhere but the end. The size test comes first so that the subtraction cannot wrap.
bool isSuffix(std::string_view rest, std::string_view text) {
  return rest.size() <= text.size() && rest.data() == text.data() + (text.size() - rest.size());
}

std::string randomBytes(std::mt19937& gen) {
  std::string s(std::uniform_int_distribution<std::size_t>(0, 40)(gen), '\0');
  for (char& c : s) c = char(std::uniform_int_distribution<int>(0, 255)(gen));
  return s;
}

// Valid texts of events, event lists and positions with a few random edits,
// so that random inputs often get deep into a reading before they go wrong.
Event randomEvent(std::mt19937& gen) {
  // Favours the edges of the 32-bit range. The lowest value is written as -2147483647 - 1 because
  // 2147483648 alone does not fit an int.
  auto num = [&] {
    static const std::int32_t kNums[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1};
    return kNums[std::uniform_int_distribution<std::size_t>(0, std::size(kNums) - 1)(gen)];
  };
  switch (std::uniform_int_distribution<int>(0, 10)(gen)) {
    case 0: return Moved{Dir(std::uniform_int_distribution<int>(0, 3)(gen))};
    case 1: return Picked{num()};
    case 2: return Dropped{num()};
    case 3: return Delivered{num()};
    case 4: return Spawned{{num(), num()}};
    case 5: return BadPick{num()};
    case 6: return BadDrop{num()};
    case 7: return WasPushed{};
    case 8: return BadPush{};
    case 9: return GoodPush{};
    // The product is taken in arbitrary precision, so it can pass 32 bits: the lowest number times
    // itself gives 4611686018427387904. The name is raw bytes, so quotes, zero bytes and bytes
    // above 127 have to survive the writing and reading too.
    default: return Died{randomBytes(gen), mpz_class(num()) * num(), mpz_class(num())};
  }
}

std::string randomEdited(std::mt19937& gen) {
  std::string s;
  switch (std::uniform_int_distribution<int>(0, 2)(gen)) {
    case 0:
      // The factor turns a draw of 0 or 1 into precedence 0 or 11, the two that checkText reads
      // with.
      showsEvent(s, std::uniform_int_distribution<int>(0, 1)(gen) * 11, randomEvent(gen));
      break;
    case 1: {
      std::vector<Event> events(std::uniform_int_distribution<std::size_t>(0, 4)(gen));
      for (Event& e : events) e = randomEvent(gen);
      showEvents(s, events);
      break;
    }
    // The remainder is unsigned, so it is cast before the minus sign; the second coordinate then
    // runs from -99 to 0.
    default: showsPosition(s, Position{std::int32_t(gen()), -std::int32_t(gen() % 100)});
  }
  static const char* const kPieces[] = {"(",
                                        ")",
                                        "[",
                                        "]",
                                        ",",
                                        " ",
                                        "-",
                                        "\", ",
                                        "\"\"",
                                        "N",
                                        "Moved",
                                        "1.5",
                                        "0x",
                                        "e9",
                                        "\\&",
                                        "\\SO",
                                        "'"};
  // Zero edits is a possible draw, which leaves a text just as the writer made it.
  const int edits = std::uniform_int_distribution<int>(0, 3)(gen);
  for (int k = 0; k < edits; ++k) {
    // The position may equal the length. Inserting there appends, erasing there removes nothing,
    // and an erase that runs past the end is cut short; only the overwrite below needs its own
    // bound check.
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size())(gen);
    switch (std::uniform_int_distribution<int>(0, 2)(gen)) {
      case 0:
        s.insert(
            at,
            kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(gen)]);
        break;
      case 1: s.erase(at, std::uniform_int_distribution<std::size_t>(1, 3)(gen)); break;
      default:
        if (at < s.size()) s[at] = char(gen());
    }
  }
  return s;
}

// A text that a reader turns down passes, since the checks apply only to what was read. The
// readers are tried independently, so one text can exercise several of them.
void checkText(const std::string& text) {
  if (auto d = readDir(text)) {
    EXPECT_TRUE(isSuffix(d->second, text));
    EXPECT_EQ(readDir(showDir(d->first))->first, d->first);
  }
  if (auto g = readsGround(text)) {
    EXPECT_TRUE(isSuffix(g->second, text));
  }
  if (auto gs = readGroundList(text)) {
    std::string out;
    showsGroundList(out, *gs);
    // The second result is compared without being unwrapped, so a written text that cannot be read
    // back fails the check instead of being dereferenced.
    EXPECT_EQ(readGroundList(out), *gs);
  }
  if (auto p = readFirst(positionReader, text)) {
    EXPECT_EQ(readFirst(positionReader, showPosition(*p)), *p);
  }
  // Writing and reading back use the same precedence, so each of the two has its own round trip.
  for (int prec : {0, 11}) {
    if (auto e = readEvent(prec, text)) {
      EXPECT_TRUE(isSuffix(e->second, text));
      std::string out;
      showsEvent(out, prec, e->first);
      auto again = readEvent(prec, out);
      // A failed ASSERT returns from checkText alone, before the empty result is used; the calling
      // loop still goes on to its next text.
      ASSERT_TRUE(again) << out;
      EXPECT_EQ(again->first, e->first);
    }
  }
  if (auto es = readEvents(text)) {
    EXPECT_TRUE(isSuffix(es->second, text));
    std::string out;
    showEvents(out, es->first);
    auto again = readEvents(out);
    ASSERT_TRUE(again) << out;
    EXPECT_EQ(again->first, es->first);
  }
  if (auto board = parseMap(text)) {
    const auto lines = splitLines(text);
    EXPECT_EQ(board->height(), std::int32_t(lines.size()));
    // Both factors are widened before multiplying, so the expected size is not computed in 32
    // bits.
    EXPECT_EQ(board->size(), std::size_t(board->width()) * std::size_t(board->height()));
  }
}

TEST(ReadersRestFuzzTest, RandomBytes) {
  // The fixed seed repeats the same sequence of texts on each run with a given standard library,
  // so a failing text comes up again.
  std::mt19937 gen(20240601);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = randomBytes(gen);
    SCOPED_TRACE(testing::PrintToString(text));
    checkText(text);
  }
}

TEST(ReadersRestFuzzTest, EditedValidTexts) {
  std::mt19937 gen(77);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = randomEdited(gen);
    SCOPED_TRACE(testing::PrintToString(text));
    checkText(text);
  }
}

TEST(ReadersRestFuzzTest, RandomMaps) {
  std::mt19937 gen(3);
  const char kChars[] = ".~#@\n";
  for (int i = 0; i < 5000; ++i) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 30)(gen), '.');
    // Index 4 is the line feed; the array's closing zero byte at index 5 is out of the draw's
    // range.
    for (char& c : text) c = kChars[std::uniform_int_distribution<int>(0, 4)(gen)];
    SCOPED_TRACE(testing::PrintToString(text));
    checkText(text);
    // A valid map's text is its rows top-down; turning the map text's rows
    // back over gives the file's lines.
    if (auto board = parseMap(text)) {
      const std::string shown = showMap(*board);
      // Drops the first line of the shown map and keeps the rows. Without any line feed, npos + 1
      // wraps to 0 and the whole text is kept.
      const std::string body = shown.substr(shown.find('\n') + 1);
      auto rows = splitLines(body);
      auto lines = splitLines(text);
      if (board->width() == 0) continue;
      ASSERT_EQ(rows.size(), lines.size());
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r], lines[lines.size() - 1 - r]);
      }
    }
  }
}

}  // namespace
}  // namespace model
