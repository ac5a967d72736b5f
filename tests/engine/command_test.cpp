/*
 * Checks how a client's line becomes a command and how commands turn into text and back.
 * getCommand takes one line from the robot's connection under an optional time-out and gives
 * either a Reply or an error text; readReply does the parsing alone, and connectionBroke turns
 * input/output failures into such a text. The connection tests drive a real peer that sends,
 * stalls, closes or floods. The last tests cover the printed form and its reader.
 */
#include "engine/command.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "engine/robot.h"
#include "engine/general/command_text.h"
#include "tests/engine/fixtures.h"

namespace engine {
namespace {

using fixtures::makeRobot;
using model::Dir;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The error text of a result, or "" with a failure when it is a reply.
std::string errorOf(const ReplyResult& r) {
  // The recorded failure matters where the expected text is itself empty: the returned "" would
  // match and hide the unexpected reply.
  if (const auto* e = std::get_if<std::string>(&r)) return *e;
  ADD_FAILURE() << "a reply where an error text was expected";
  return "";
}

TEST(GetCommand, ReplyLinesAsAClientSendsThem) {
  struct Case {
    std::string line;                // sent with a line feed after it
    std::optional<std::string> bid;  // none: the line is unusable
    Command command = Move{Dir::N};
  };
  // Each word is read only as far as it makes sense: "12abc" bids 12, "1,2" picks 1, and words
  // after the direction are ignored. A word that yields no number, like the x in "4 x 2", spoils
  // the whole line. Item numbers wrap to 32 bits, so 4294967297 (2^32 + 1) becomes 1, while bids
  // keep any size. Tabs, carriage returns and the byte A0 separate words like blanks.
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"5", std::nullopt},
      {"5 Pick", "5", Pick{}},
      {"5 move N", std::nullopt},
      {"5 Move n", std::nullopt},
      {"5 Move", std::nullopt},
      {"5 Jump N", std::nullopt},
      {"5 Move N S", "5", Move{Dir::N}},
      {"0x10 Move E", "16", Move{Dir::E}},
      {"1e2 Move W", "100", Move{Dir::W}},
      {"12abc Move S", "12", Move{Dir::S}},
      {"(3) Move S", "3", Move{Dir::S}},
      {"1.5 Move N", std::nullopt},
      {"+5 Move N", std::nullopt},
      {"-7 Drop 3", "-7", Drop{{3}}},
      {"0 Drop", "0", Drop{}},
      {"123456789012345678901234567890 Move N", "123456789012345678901234567890", Move{Dir::N}},
      {"5 Pick 1,2", "5", Pick{{1}}},
      {"5 Pick 4 x 2", std::nullopt},
      {"5 Drop 0x10 (3) -2 3 3", "5", Drop{{16, 3, -2, 3, 3}}},
      {"5 Pick 4294967297", "5", Pick{{1}}},
      {"\t5 \t Pick\v3\f4  ", "5", Pick{{3, 4}}},
      {"5\xA0Move\xA0W", "5", Move{Dir::W}},
      {"5 Move N\r", "5", Move{Dir::N}},
      {"5 Move x\r", std::nullopt},
  };
  auto rc = makeRobot(1);
  std::string all;
  for (const auto& c : cases) all += c.line + '\n';
  // All lines go out at once, so each getCommand below must take exactly one line and leave the
  // rest for the next call; one byte too many would shift every later case.
  ASSERT_TRUE(rc.peer.send(all));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ReplyResult r = getCommand(std::nullopt, *rc.robot);
    if (!c.bid) {
      // The error text is the line as read, carriage return included.
      EXPECT_EQ(errorOf(r), c.line);
      continue;
    }
    const auto* reply = std::get_if<Reply>(&r);
    // Ends the test before the pointer is used when the line was refused.
    ASSERT_NE(reply, nullptr) << errorOf(r);
    EXPECT_EQ(reply->bid, mpz_class(*c.bid));
    EXPECT_EQ(reply->command, c.command);
  }
}

// The words sit around the size limits: eighteen nines, then 10^18 with nineteen digits, then 2^64
// - 1 and 2^64, the first value that no longer fits in 64 bits.
TEST(ReadReply, BidsOfPlainDigitsReadAsTheLiteralReaderReadsThem) {
  // Short runs of digits take a direct path; the longest it takes, the first
  // it leaves to the literal reader and the forms beside them must agree.
  const std::string cases[] = {"0", "1", "007", "42", "999999999999999999", "1000000000000000000",
                               "18446744073709551615", "18446744073709551616",
                               "123456789012345678901234567890", "-3", "(5)", "1e3", "0x1F", "1_0"};
  for (const std::string& word : cases) {
    SCOPED_TRACE(word);
    const std::optional<Reply> reply = readReply(word + " Move N");
    const std::optional<mpz_class> literal = model::readFirst(model::integerReader, word);
    // Both must accept or both refuse; which words are valid is left to the literal reader.
    ASSERT_EQ(reply.has_value(), literal.has_value());
    if (reply) {
      EXPECT_EQ(reply->bid, *literal);
    }
  }
}

// Lower case, parentheses and letters with something after them are included because a shortcut
// for single letters must not change their outcome.
TEST(ReadReply, DirectionLettersReadAsTheLiteralReaderReadsThem) {
  // Single letters take a direct path; the others are the literal reader's.
  const std::string cases[] = {"N", "E", "S", "W", "n", "X", "(N)", "NE", "Nx", "0"};
  for (const std::string& word : cases) {
    SCOPED_TRACE(word);
    const std::optional<Reply> reply = readReply("1 Move " + word);
    const std::optional<model::Dir> literal = model::readFirst(model::dirReader, word);
    ASSERT_EQ(reply.has_value(), literal.has_value());
    if (reply) {
      EXPECT_EQ(reply->command, Command(Move{*literal}));
    }
  }
}

// A last line without its line feed still counts as a reply. After it the end of input is
// permanent, so each further call reports the broken connection, with a time-out or without.
TEST(GetCommand, EndOfInputEndsALineAndThenBreaksTheConnection) {
  auto rc = makeRobot(1);
  ASSERT_TRUE(rc.peer.send("5 Move N"));
  // Ends only the client's sending side; the line already sent stays readable.
  rc.peer.shutdownWrite();
  ReplyResult r = getCommand(std::nullopt, *rc.robot);
  ASSERT_TRUE(std::holds_alternative<Reply>(r));
  EXPECT_EQ(errorOf(getCommand(std::nullopt, *rc.robot)), "<connection broke?>");
  EXPECT_EQ(errorOf(getCommand(100, *rc.robot)), "<connection broke?>");
}

TEST(GetCommand, ClosedClientOrKilledRobotBreaksAtOnce) {
  {
    auto rc = makeRobot(1);
    rc.peer.close();
    // There is no time-out here, so a close that went unnoticed would leave this call waiting.
    EXPECT_EQ(errorOf(getCommand(std::nullopt, *rc.robot)), "<connection broke?>");
  }
  {
    auto rc = makeRobot(2);
    ASSERT_TRUE(rc.peer.send("5 Move N\n"));
    // A usable line is already waiting, yet the killed robot must not get it back as a reply.
    killRobot(*rc.robot, "Bid 0");
    const auto start = Steady::now();
    EXPECT_EQ(errorOf(getCommand(1000, *rc.robot)), "<connection broke?>");
    // Staying below half of the 1000 ms time-out shows that the call did not wait it out.
    EXPECT_LT(Steady::now() - start, milliseconds(500));
  }
}

TEST(GetCommand, ZeroTimeOutReadsOnlyWhatIsAlreadyWaiting) {
  auto rc = makeRobot(1);
  // Nothing has been sent yet. The replies read afterwards show that a time-out leaves the
  // connection usable.
  EXPECT_EQ(errorOf(getCommand(0, *rc.robot)), "Timed out");
  ASSERT_TRUE(rc.peer.send("3 Move E\n4 Move W\n"));
  EXPECT_TRUE(std::holds_alternative<Reply>(getCommand(0, *rc.robot)));
  // The second line is already in the stream's buffer.
  ReplyResult r = getCommand(0, *rc.robot);
  ASSERT_TRUE(std::holds_alternative<Reply>(r));
  EXPECT_EQ(std::get<Reply>(r).bid, 4);
}

TEST(GetCommand, SilenceBeyondTheTimeOutTimesOut) {
  auto rc = makeRobot(1);
  const auto start = Steady::now();
  EXPECT_EQ(errorOf(getCommand(60, *rc.robot)), "Timed out");
  const auto took = Steady::now() - start;
  // The lower bound allows 5 ms of timer inaccuracy under the 60 ms asked for; the upper one is
  // wide, to tolerate a busy machine.
  EXPECT_GE(took, milliseconds(55));
  EXPECT_LT(took, milliseconds(1000));
}

// Bytes without a line feed are no reply, and having received some must not make the call wait for
// ever.
TEST(GetCommand, ClientStallingInMidLineTimesOut) {
  auto rc = makeRobot(1);
  ASSERT_TRUE(rc.peer.send("5 Mo"));
  const auto start = Steady::now();
  EXPECT_EQ(errorOf(getCommand(60, *rc.robot)), "Timed out");
  const auto took = Steady::now() - start;
  EXPECT_GE(took, milliseconds(55));
  EXPECT_LT(took, milliseconds(1000));
}

TEST(GetCommand, RestOfTheLineMayArriveWithinAFurtherTimeOut) {
  auto rc = makeRobot(1);
  ASSERT_TRUE(rc.peer.send("5 Mo"));
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(20));
    rc.peer.send("ve S\n");
  });
  ReplyResult r = getCommand(1000, *rc.robot);
  // Joined before the assertion, which returns from the test on failure: destroying a thread that
  // is still joinable ends the program, and this one also uses rc.
  late.join();
  ASSERT_TRUE(std::holds_alternative<Reply>(r)) << errorOf(r);
  EXPECT_EQ(std::get<Reply>(r).command, (Command{Move{Dir::S}}));
}

TEST(GetCommand, LineWithoutLineFeedWithinTheLimitIsTooLong) {
  auto rc = makeRobot(1);
  // The end of output bounds the read should the flood stop short; the
  // length check comes before the end of input.
  std::thread flood([&] {
    // One byte over the limit and no line feed. The sending has its own thread because it could
    // block until getCommand reads.
    rc.peer.send(std::string(io::kMaxLineBytes + 1, '7'));
    rc.peer.shutdownWrite();
  });
  ReplyResult r = getCommand(std::nullopt, *rc.robot);
  // The thread refers to rc, so it must finish before the test leaves this scope.
  flood.join();
  EXPECT_EQ(errorOf(r), "<line too long>");
}

TEST(ConnectionBroke, MapsInputOutputFailuresAndPassesEverythingElse) {
  // The spelled-out return type is needed: a lambda that only throws would otherwise return void.
  EXPECT_EQ(errorOf(connectionBroke([]() -> ReplyResult { throw io::IoError("reset"); })),
            "<connection broke?>");
  EXPECT_EQ(errorOf(connectionBroke([]() -> ReplyResult { return std::string("Timed out"); })),
            "Timed out");
  const ReplyResult reply =
      connectionBroke([]() -> ReplyResult { return Reply{7, Move{Dir::W}}; });
  ASSERT_TRUE(std::holds_alternative<Reply>(reply));
  EXPECT_EQ(std::get<Reply>(reply).command, Command(Move{Dir::W}));
  // Only input/output failures count as a lost client; a programming error must stay visible
  // instead of looking like one.
  EXPECT_THROW(connectionBroke([]() -> ReplyResult { throw std::logic_error("bug"); }),
               std::logic_error);
}

TEST(ShowsCommand, TextForms) {
  struct Case {
    Command command;
    int prec;
    std::string text;
  };
  // Parentheses appear from precedence 11 on, so 10 still gives "Move N" and 11 gives "(Move N)".
  const Case cases[] = {
      {Move{Dir::N}, 0, "Move N"},
      {Move{Dir::N}, 10, "Move N"},
      {Move{Dir::N}, 11, "(Move N)"},
      {Pick{{1, -3}}, 0, "Pick [1,-3]"},
      {Drop{}, 0, "Drop []"},
      {Drop{{-2147483647 - 1}}, 11, "(Drop [-2147483648])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The leading character shows that the text is appended and what was there is kept.
    std::string out = "<";
    showsCommand(out, c.prec, c.command);
    EXPECT_EQ(out, "<" + c.text);
  }
  std::string list;
  showsCommandList(list, {Move{Dir::W}, Pick{{7, 2}}});
  EXPECT_EQ(list, "[Move W,Pick [7,2]]");
  // The list form appends too, so the old text has to go first.
  list.clear();
  showsCommandList(list, {});
  EXPECT_EQ(list, "[]");
}

TEST(ParseCommandValue, ReadsTheTextFormBack) {
  auto reader = [](model::Parser& p, int prec) { return parseCommandValue(p, prec); };
  for (const Command& c : {Command{Move{Dir::E}}, Command{Pick{{1, -3}}}, Command{Drop{}}}) {
    const std::string text = showCommand(c);
    SCOPED_TRACE(text);
    EXPECT_EQ(model::readFirst(reader, text), c);
    std::string field;
    // Precedence 11 gives the parenthesised form, which must read back to the same command.
    showsCommand(field, 11, c);
    EXPECT_EQ(model::readFirst(reader, field), c);
  }
  // Blanks, nested parentheses and a parenthesised negative number are all accepted, and the text
  // after the value is left unread.
  EXPECT_EQ(model::readFirst(reader, " ( ( Pick [ 1 , (-3) ] ) ) rest"), (Command{Pick{{1, -3}}}));
  // Names and directions are case-sensitive, the items need their brackets, and a trailing comma
  // or a missing argument is refused.
  for (const char* bad : {"Move n", "move N", "Pick 1", "Drop [1,]", "Move", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(model::readFirst(reader, bad));
  }
  // As a field a command needs its parentheses.
  EXPECT_FALSE(model::readsPrec(reader, 11, "Move N"));
}

}  // namespace
}  // namespace engine
