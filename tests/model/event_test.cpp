/*
 * Checks the two text forms of events: a short token, which is empty for some kinds, and a full
 * text that can be read back. Writers append to a string passed in, and readers return the value
 * with the unread rest. The sample events go through writer and reader in turn, singly and as a
 * list, so a change to the full text has to be made on both sides.
 */
#include "model/event.h"

#include <gtest/gtest.h>

#include <climits>

#include "model/general/event_text.h"

namespace model {
namespace {

// The lowest id has no positive counterpart in 32 bits, so a writer that simply negated it would
// overflow.
constexpr std::int32_t kMinId = INT32_MIN;

Died died(std::string reason, long score, long money) {
  return Died{std::move(reason), mpz_class(score), mpz_class(money)};
}

TEST(EventTest, Tokens) {
  struct Case {
    Event e;
    const char* token;
  };
  // Dropped and Delivered share the token "D 7", and failed actions, pushes and deaths have none,
  // so a token does not always identify its event.
  const Case cases[] = {
      {Moved{Dir::N}, "N"},
      {Moved{Dir::W}, "W"},
      {Picked{12}, "P 12"},
      {Picked{-3}, "P -3"},
      {Picked{kMinId}, "P -2147483648"},
      {Dropped{7}, "D 7"},
      {Delivered{7}, "D 7"},
      {Spawned{{3, 7}}, "X 3 Y 7"},
      {Spawned{{-1, -2}}, "X -1 Y -2"},
      {BadPick{1}, ""},
      {BadDrop{2}, ""},
      {WasPushed{}, ""},
      {BadPush{}, ""},
      {GoodPush{}, ""},
      {died("x", 1, 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(showEvent(c.e));
    EXPECT_EQ(renderEvent(c.e), c.token);
    // The prefix must survive, also for events whose token is empty.
    std::string out = "#1";
    renderEventTo(out, c.e);
    EXPECT_EQ(out, std::string("#1") + c.token);
  }
  EXPECT_EQ(renderDelivered(-9), "D -9");
}

TEST(EventTest, FullTextAtBothPrecedences) {
  struct Case {
    Event e;
    const char* alone;
    const char* field;
  };
  // At precedence 11, the level of an argument, an event with fields is wrapped in parentheses and
  // a bare name is not. Negative numbers get their own parentheses at both levels, but coordinates
  // inside a position do not: (-1,4).
  const Case cases[] = {
      {Moved{Dir::N}, "Moved N", "(Moved N)"},
      {Picked{12}, "Picked 12", "(Picked 12)"},
      {Picked{-3}, "Picked (-3)", "(Picked (-3))"},
      {Picked{kMinId}, "Picked (-2147483648)", "(Picked (-2147483648))"},
      {Dropped{7}, "Dropped 7", "(Dropped 7)"},
      {Delivered{7}, "Delivered 7", "(Delivered 7)"},
      {Spawned{{-1, 4}}, "Spawned (-1,4)", "(Spawned (-1,4))"},
      {Spawned{{1, -2}}, "Spawned (1,-2)", "(Spawned (1,-2))"},
      {BadPick{0}, "BadPick 0", "(BadPick 0)"},
      {BadDrop{-1}, "BadDrop (-1)", "(BadDrop (-1))"},
      {WasPushed{}, "WasPushed", "WasPushed"},
      {BadPush{}, "BadPush", "BadPush"},
      {GoodPush{}, "GoodPush", "GoodPush"},
      {died("won't listen", 10, -5), "Died \"won't listen\" 10 (-5)",
       "(Died \"won't listen\" 10 (-5))"},
      {died("", -1, 0), "Died \"\" (-1) 0", "(Died \"\" (-1) 0)"},
      {died("a\"b\\c", 0, 0), "Died \"a\\\"b\\\\c\" 0 0", "(Died \"a\\\"b\\\\c\" 0 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alone);
    EXPECT_EQ(showEvent(c.e), c.alone);
    std::string out = "[";
    showsEvent(out, 11, c.e);
    EXPECT_EQ(out, std::string("[") + c.field);
  }
}

TEST(EventTest, ListAndPositionTexts) {
  std::string out;
  showEvents(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  showEvents(out, {WasPushed{}});
  EXPECT_EQ(out, "[WasPushed]");
  out.clear();
  showEvents(out, {Spawned{{1, 1}}, Moved{Dir::N}, WasPushed{}, Picked{-3}});
  EXPECT_EQ(out, "[Spawned (1,1),Moved N,WasPushed,Picked (-3)]");
  out = "at ";
  showsPosition(out, -5, 6);
  EXPECT_EQ(out, "at (-5,6)");
}

// Events whose texts exercise every field writer, negative numbers and all
// the escapes of a reason.
std::vector<Event> sampleEvents() {
  std::string controls;
  // Covers codes 0 to 31, with 127 added below. Appending one char at a time keeps the zero byte,
  // which would end a C string.
  for (int c = 0; c < 32; ++c) controls += char(c);
  controls += '\x7f';
  std::string highBytes;
  // Each high byte is followed by a digit, 128 by "8" for instance, so a numeric escape that ran
  // on into the next character would read back wrongly.
  for (int c = 128; c < 256; ++c) {
    highBytes += char(c);
    highBytes += char('0' + c % 10);
  }
  // Among the reasons is byte 14 followed by "H" and by "1", where an escape could merge with what
  // comes after it. That literal is split in two because a C++ hex escape would otherwise take in
  // the "1" as another digit.
  return {
      Moved{Dir::N},
      Moved{Dir::E},
      Moved{Dir::S},
      Moved{Dir::W},
      Picked{kMinId},
      Picked{INT32_MAX},
      Dropped{-7},
      Delivered{0},
      Spawned{{kMinId, -1}},
      BadPick{-42},
      BadDrop{42},
      WasPushed{},
      BadPush{},
      GoodPush{},
      died("", 0, 0),
      died("Bad reply: \"quoted\" \\ back", -12, -34),
      died(controls, 1, 2),
      died("\x0eH \x0e"
           "1 \x0e",
           3, 4),
      died(highBytes, 5, 6),
      Died{"big", mpz_class("-123456789012345678901234567890"), mpz_class("98765432109876543210")},
  };
}

TEST(EventTest, FullTextsReadBack) {
  const std::vector<Event> events = sampleEvents();
  for (const Event& e : events) {
    const std::string alone = showEvent(e);
    SCOPED_TRACE(alone);
    auto r0 = readEvent(0, alone);
    ASSERT_TRUE(r0);
    EXPECT_EQ(r0->first, e);
    EXPECT_EQ(r0->second, "");

    std::string field;
    showsEvent(field, 11, e);
    // The added text shows that the reader stops right after the event and leaves the blank
    // unread.
    field += " tail";
    auto r11 = readEvent(11, field);
    ASSERT_TRUE(r11);
    EXPECT_EQ(r11->first, e);
    EXPECT_EQ(r11->second, " tail");
  }
  // In a list each text must also end correctly before a comma or bracket.
  std::string list;
  showEvents(list, events);
  auto all = readEvents(list);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->first, events);
  EXPECT_EQ(all->second, "");
}

TEST(EventTest, Readers) {
  struct Case {
    int prec;
    const char* text;
    std::optional<Event> e;
    const char* rest;
  };
  // Reading is looser than writing: "Picked -3" is accepted though the writer adds parentheses.
  // Ids wrap to 32 bits, so 4294967301, which is 2^32 + 5, reads as 5. Precedence 10 still takes a
  // bare "Dropped 1", while 11 demands parentheses unless the event has no fields. Names must be
  // whole words, which rules out "MovedN" and "WasPushed2".
  const Case cases[] = {
      {0, " Moved  ( N ) ", Moved{Dir::N}, " "},
      {0, "Moved N, x", Moved{Dir::N}, ", x"},
      {0, "((Picked 5))", Picked{5}, ""},
      {0, "Picked -3", Picked{-3}, ""},
      {0, "Picked 4294967301", Picked{5}, ""},
      {0, "Spawned ((1,2))", Spawned{{1, 2}}, ""},
      {0, "Died \"r\" -1 (2)", died("r", -1, 2), ""},
      {10, "Dropped 1", Dropped{1}, ""},
      {11, "(Moved W)", Moved{Dir::W}, ""},
      {11, "GoodPush", GoodPush{}, ""},
      {11, "((BadPush))", BadPush{}, ""},
      {11, "Moved W", std::nullopt, ""},
      {11, "Died \"r\" 1 2", std::nullopt, ""},
      {0, "Picked", std::nullopt, ""},
      {0, "Picked 1.5", std::nullopt, ""},
      {0, "Moved n", std::nullopt, ""},
      {0, "Moved North", std::nullopt, ""},
      {0, "MovedN", std::nullopt, ""},
      {0, "moved N", std::nullopt, ""},
      {0, "WasPushed2", std::nullopt, ""},
      {0, "Spawned 1 2", std::nullopt, ""},
      {0, "Spawned (1,2,3)", std::nullopt, ""},
      {0, "Died x 1 2", std::nullopt, ""},
      {0, "Died \"r\" 1", std::nullopt, ""},
      {0, "(Moved N", std::nullopt, ""},
      {0, "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = readEvent(c.prec, c.text);
    // Must be fatal, since c.e is dereferenced below; in the failing rows rest is not looked at.
    ASSERT_EQ(r.has_value(), c.e.has_value());
    if (r) {
      EXPECT_EQ(r->first, *c.e);
      EXPECT_EQ(r->second, c.rest);
    }
  }
}

TEST(EventTest, ListReader) {
  auto r = readEvents(" ( [ Moved N ,WasPushed, (Picked (-1))] ) tail");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, (std::vector<Event>{Moved{Dir::N}, WasPushed{}, Picked{-1}}));
  EXPECT_EQ(r->second, " tail");
  auto empty = readEvents("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->first.empty());
  // An empty list is fine, but a comma needs an event on both sides, and one bad element such as
  // "Moved" without its direction fails the whole list.
  for (const char* bad : {"[Moved N,]", "[,WasPushed]", "[WasPushed", "WasPushed", "[Moved]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(readEvents(bad));
  }
}

}  // namespace
}  // namespace model
