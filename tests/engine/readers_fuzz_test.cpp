// Random lines fed to the readers of client input: greetings, reply lines and
// the command text form. They must never throw or crash, and whatever reads
// must write back to a text that reads as the same value.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/command.h"
#include "engine/general/command_text.h"
#include "engine/general/greeting_text.h"
#include "engine/participant.h"

namespace engine {
namespace {

// Mostly characters of the syntax and the command words' letters, so that
// random lines get deep into a reading before they go wrong.
std::string randomLine(std::mt19937& gen) {
  static const std::string kAlphabet = " \t\r()[],-0123456789xeE.MovePickDropNESWStartAtPlayerObserver";
  static const std::string kWords[] = {"Move ", "Pick ", "Drop ", "StartAt ", "Player", "Observer",
                                       "N ", "(", ")", "-", "0x1F ", "12e3 ", "7 "};
  std::string s;
  if (gen() % 2 == 0) s = "5 " + std::string(kWords[gen() % 3]);
  const int parts = std::uniform_int_distribution<int>(0, 12)(gen);
  for (int i = 0; i < parts; ++i) {
    switch (std::uniform_int_distribution<int>(0, 2)(gen)) {
      case 0: s += char(std::uniform_int_distribution<int>(0, 255)(gen)); break;
      case 1: s += kAlphabet[std::uniform_int_distribution<std::size_t>(0, kAlphabet.size() - 1)(gen)]; break;
      default: s += kWords[std::uniform_int_distribution<std::size_t>(0, std::size(kWords) - 1)(gen)];
    }
  }
  return s;
}

TEST(ClientReadersFuzz, RandomLinesNeverCrashAndReadBack) {
  std::mt19937 gen(4242);
  int greetings = 0;
  int replies = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = randomLine(gen);
    SCOPED_TRACE(line);
    if (auto g = readGreeting(line)) {
      ++greetings;
      EXPECT_EQ(readGreeting(showGreeting(*g)), g);
    }
    // Reading the line itself and reading its split words agree.
    const std::optional<Reply> direct = readReply(line);
    auto r = parseCommand(splitWords(line));
    ASSERT_EQ(direct.has_value(), r.has_value());
    if (r) {
      EXPECT_EQ(direct->bid, r->bid);
      EXPECT_EQ(direct->command, r->command);
      ++replies;
      const std::string text = showCommand(r->command);
      auto back = model::readFirst([](model::Parser& p, int prec) { return parseCommandValue(p, prec); },
                                   text);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_EQ(*back, r->command);
    }
    model::readFirst([](model::Parser& p, int prec) { return parseCommandValue(p, prec); }, line);
  }
  // The generator must reach the interesting paths, not only rejections.
  EXPECT_GT(greetings, 100);
  EXPECT_GT(replies, 100);
}

}  // namespace
}  // namespace engine
