/*
 * Checks the command line in stages: the usage text, the split of arguments into option uses, and
 * the folding of those uses into a configuration. The ParseOptions tests look at the uses
 * themselves, while the ApplyOptions tests run both steps through configOf and compare settings.
 * Unreadable values belong to the second step: "-p abc" still parses and is dropped only when the
 * configuration is built.
 */
#include "server/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <type_traits>
#include <variant>
#include <string>
#include <vector>

#include "model/literal.h"

namespace server {
namespace {

using Args = std::vector<std::string>;
using model::OptionsConfig;
using model::Position;

// The alternative's name leads the text, so OneGame 3 and GameSeries 3 differ although both hold
// the same count. Modes are compared only through this text, so a field left out here would go
// unchecked.
std::string describeMode(const model::GameMode& mode) {
  // The return type is spelled out because std::visit needs one type from every alternative, and
  // the first branch alone would yield a const char*.
  return std::visit(
      [](const auto& m) -> std::string {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, model::Continuous>) {
          return "Continuous";
        } else if constexpr (std::is_same_v<M, model::OneGame>) {
          return "OneGame " + std::to_string(m.players);
        } else if constexpr (std::is_same_v<M, model::GameSeries>) {
          return "GameSeries " + std::to_string(m.players);
        } else {
          // Whatever is not matched above lands here, so a further alternative needs its own
          // branch unless it has specs too.
          std::string s = "Robots";
          for (const auto& r : m.specs) {
            s += " [" + std::to_string(r.uid) + " " + model::showPosition(r.start) + " '" +
                 r.command + "']";
          }
          return s;
        }
      },
      mode);
}

// Every field, so that an action touching the wrong setting shows up.
void expectSameConfig(const OptionsConfig& got, const OptionsConfig& want) {
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(describeMode(got.mode), describeMode(want.mode));
  EXPECT_EQ(got.map, want.map);
  EXPECT_EQ(got.packs, want.packs);
  EXPECT_EQ(got.fuel, want.fuel);
  EXPECT_EQ(got.capacity, want.capacity);
  EXPECT_EQ(got.init, want.init);
  EXPECT_EQ(got.inits, want.inits);
  EXPECT_EQ(got.verbosity, want.verbosity);
  EXPECT_EQ(got.timeout, want.timeout);
}

OptionsConfig configOf(const Args& args) {
  auto uses = parseOptions(args);
  // ASSERT_TRUE would not compile in a function that returns a value. A failed parse is recorded
  // here, and the fallback below avoids dereferencing an empty result.
  EXPECT_TRUE(uses.has_value()) << "the arguments do not parse";
  return uses ? applyOptions(*uses) : OptionsConfig{};
}

model::RobotSpec robot(std::int32_t uid, Position start, std::string command) {
  return {uid, start, std::move(command)};
}

TEST(UsageText, IsExactlyTheTableInColumns) {
  // The first two columns are as wide as their longest entry plus two spaces: "-r
  // NUM:(NUM,NUM):CMD" has 20 characters, so long names start 22 after the short ones. A longer
  // entry would shift every row.
  EXPECT_EQ(usageText(),
            "Required: map and packs.\n"
            " usage:\n"
            "  -p NUM                --port=NUM                port to listen on\n"
            "  -n NUM                --new=NUM                 new game every NUM players\n"
            "  -o NUM                --one=NUM                 one game with NUM players\n"
            "  -m FILE               --map=FILE                the map to use for the game\n"
            "  -k FILE               --packs=FILE              locations of packages\n"
            "  -f NUM                --fuel=NUM                fuel for each player\n"
            "  -c NUM                --capacity=NUM            capacity for each player\n"
            "  -v                    --verbose                 display a lot of info\n"
            "  -q                    --quiet                   don't display any info\n"
            "  -i (NUM,NUM)          --init=(NUM,NUM)          set the default initial position\n"
            "  -j [(NUM,NUM)]        --inits=[(NUM,NUM)]       set the first initial positions\n"
            "  -t NUM                --timeout=NUM             set timeout in millisecs\n"
            "  -r NUM:(NUM,NUM):CMD  --robo=NUM:(NUM,NUM):CMD  a player with uid:initial_pos:command\n");
}

TEST(ParseOptions, RejectsEveryParserError) {
  // One bad option rejects the whole list, even after good ones, as "-z" and the "x" in "-vx"
  // show. "--q=x" is a different failure from "--p": the prefix does select quiet, which then
  // refuses the argument.
  const std::vector<Args> cases = {
      {"-x"},
      {"-m", "a.map", "-k", "a.pk", "-z"},
      {"-vx"},
      {"--bogus"},
      {"--ini=(2,3)"},        // prefix of init and inits
      {"--p", "1"},           // prefix of port and packs
      {"--portx=1"},
      {"-p"},                 // missing argument at the end
      {"-m", "a.map", "-k"},
      {"--port"},
      {"--init"},             // exact name, but its argument is missing
      {"--verbose=1"},        // argument given to an option without one
      {"--quiet=x"},
      {"--q=x"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(parseOptions(args).has_value());
  }
}

TEST(ParseOptions, KeepsOptionsInOrderAndSkipsOrdinaryArguments) {
  // Covers the ways to write an option: separate argument, group ("-vq"), attached argument
  // ("-mx.map") and unique prefix ("--po", which packs does not share). A lone "-" is an ordinary
  // argument and does not end the options.
  auto uses =
      parseOptions({"a", "-p", "-1", "-", "-vq", "b", "--po=7", "-mx.map", "--", "-o", "3"});
  ASSERT_TRUE(uses.has_value());
  std::vector<std::pair<char, std::string>> got;
  for (const OptionUse& u : *uses) got.emplace_back(u.option->letter, u.argument);
  // "-p -1" takes the next argument whatever it looks like; "--" ends the
  // options, so "-o 3" after it is ordinary.
  std::vector<std::pair<char, std::string>> want = {
      {'p', "-1"}, {'v', ""}, {'q', ""}, {'p', "7"}, {'m', "x.map"}};
  EXPECT_EQ(got, want);
}

TEST(ParseOptions, IgnoresPosixlyCorrect) {
  // In strict POSIX order parsing would stop at the first ordinary argument.
  ::setenv("POSIXLY_CORRECT", "1", 1);
  auto uses = parseOptions({"x", "-p", "20006"});
  ::unsetenv("POSIXLY_CORRECT");
  // The variable is already unset by now, so an assertion that leaves the test early cannot carry
  // it into later tests.
  ASSERT_TRUE(uses.has_value());
  ASSERT_EQ(uses->size(), 1u);
  EXPECT_EQ(uses->front().argument, "20006");
}

TEST(ParseOptions, StartsAfreshAfterAnEarlierParseStoppedInsideAGroup) {
  // The first parse fails at "x" with "v" of the same argument still to go.
  EXPECT_FALSE(parseOptions({"-xv"}).has_value());
  // A parser that remembered its place inside "-xv" would resume there instead of at the start of
  // "-q".
  auto uses = parseOptions({"-q"});
  ASSERT_TRUE(uses.has_value());
  ASSERT_EQ(uses->size(), 1u);
  EXPECT_EQ(uses->front().option->letter, 'q');
}

// Because expect edits a default configuration, a case names only the settings that change, and
// all others are checked to have kept their defaults.
struct ApplyCase {
  Args args;
  std::function<void(OptionsConfig&)> expect;  // applied to the default configuration
};

TEST(ApplyOptions, FirstReadableOccurrenceOfEachSettingWins) {
  // An unreadable value does not use up the setting: "abc" is passed over and the next -p counts.
  // Ports wrap to 16 bits, so 70000 gives 70000 - 65536 = 4464 and -1 gives 65535. A readable
  // start is enough for "12x", which gives 12 and beats the later 7, yet "1.5" is not read at all.
  // -v and -q compete for one setting.
  const std::vector<ApplyCase> cases = {
      {{}, [](OptionsConfig&) {}},
      {{"-p", "20006", "-p", "20005"}, [](OptionsConfig& c) { c.port = 20006; }},
      {{"-p", "abc"}, [](OptionsConfig&) {}},
      {{"-p", "abc", "-p", "20006"}, [](OptionsConfig& c) { c.port = 20006; }},
      {{"-p", "70000"}, [](OptionsConfig& c) { c.port = 4464; }},
      {{"-p", "-1"}, [](OptionsConfig& c) { c.port = 65535; }},
      {{"-p", "18446744073709551621"}, [](OptionsConfig& c) { c.port = 5; }},  // 2^64 + 5
      {{"--port=0x4E26"}, [](OptionsConfig& c) { c.port = 20006; }},
      {{"-t", "500"}, [](OptionsConfig& c) { c.timeout = 500; }},
      {{"-t", "1.5"}, [](OptionsConfig&) {}},
      {{"-t", "12x", "-t", "7"}, [](OptionsConfig& c) { c.timeout = 12; }},
      {{"-f", "123456789012345678901234567890", "-c", "-3"},
       [](OptionsConfig& c) {
         // Built from a string because the value does not fit any built-in integer literal; unlike
         // the port, fuel must not wrap.
         c.fuel = mpz_class("123456789012345678901234567890");
         c.capacity = -3;
       }},
      {{"--cap", "7"}, [](OptionsConfig& c) { c.capacity = 7; }},
      {{"-v", "-q"}, [](OptionsConfig& c) { c.verbosity = model::Verbosity::Verbose; }},
      {{"-q", "-v"}, [](OptionsConfig& c) { c.verbosity = model::Verbosity::Quiet; }},
      {{"-vq"}, [](OptionsConfig& c) { c.verbosity = model::Verbosity::Verbose; }},
      {{"-m", "a.map", "-m", "b.map", "--packs", "a.pk"},
       [](OptionsConfig& c) {
         c.map = "a.map";
         c.packs = "a.pk";
       }},
      {{"-m", "a.map", "x", "-k", "a.pk", "y"},
       [](OptionsConfig& c) {
         c.map = "a.map";
         c.packs = "a.pk";
       }},
      {{"-i", "(2,3)"}, [](OptionsConfig& c) { c.init = {2, 3}; }},
      {{"-i(2,3)"}, [](OptionsConfig& c) { c.init = {2, 3}; }},
      {{"--init=(2,3)"}, [](OptionsConfig& c) { c.init = {2, 3}; }},
      {{"-i", "2,3", "-i", "( 4 , 5 )"}, [](OptionsConfig& c) { c.init = {4, 5}; }},
      {{"--inits=[(2,3),(4,5)]"}, [](OptionsConfig& c) { c.inits = {{2, 3}, {4, 5}}; }},
      {{"-j", "[(2,3)]", "-j", "[(4,5)]"}, [](OptionsConfig& c) { c.inits = {{2, 3}}; }},
      {{"-j", "(2,3)", "-j", "[(1,2)]"}, [](OptionsConfig& c) { c.inits = {{1, 2}}; }},
  };
  for (const ApplyCase& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.args));
    // Taken afresh for each case, so edits made by one expect do not reach the next.
    OptionsConfig want = defaultConfig();
    tc.expect(want);
    expectSameConfig(configOf(tc.args), want);
  }
}

TEST(ApplyOptions, ModeOptionsShareOneSetting) {
  const std::string s1 = "1:(2,2):./a", s2 = "2:(3,3):./b", s3 = "3:(4,4):./c";
  // -o, -n and -r compete for the mode, and the first readable one fixes its kind. Only further -r
  // options can then add to it, and only until another mode option comes: after "-n 4" the third
  // robot is dropped. The robot text is split at ':' and pieces after the third are ignored, so
  // "./bot host:20005" leaves "./bot host".
  const std::vector<std::pair<Args, model::GameMode>> cases = {
      {{}, model::Continuous{}},
      {{"-o", "3", "-n", "4"}, model::OneGame{3}},
      {{"-n", "4", "-o", "3"}, model::GameSeries{4}},
      {{"-o", "x", "-n", "4"}, model::GameSeries{4}},
      {{"-o", "0"}, model::OneGame{0}},
      {{"-r", s1, "-r", s2}, model::Robots{{robot(1, {2, 2}, "./a"), robot(2, {3, 3}, "./b")}}},
      {{"-o", "2", "-r", s1}, model::OneGame{2}},
      {{"-r", s1, "-o", "2"}, model::Robots{{robot(1, {2, 2}, "./a")}}},
      {{"-r", s1, "-r", s2, "-n", "4", "-r", s3},
       model::Robots{{robot(1, {2, 2}, "./a"), robot(2, {3, 3}, "./b")}}},
      {{"-r", "1:(2,2):./bot host:20005"}, model::Robots{{robot(1, {2, 2}, "./bot host")}}},
      {{"--robo=7:(1,1):"}, model::Continuous{}},  // a final ':' adds no empty piece
      {{"-r", "1:(2,2)"}, model::Continuous{}},
      {{"-r", "x:(2,2):./a"}, model::Continuous{}},
      {{"-r", "1:(2,2:./a"}, model::Continuous{}},
      {{"-r", "1:(2,2):./a", "-r", "junk", "-o", "x"}, model::Robots{{robot(1, {2, 2}, "./a")}}},
      {{"-r", "0x10:((5,6)):sh -c 'exit 0'"}, model::Robots{{robot(16, {5, 6}, "sh -c 'exit 0'")}}},
  };
  for (const auto& [args, mode] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(describeMode(configOf(args).mode), describeMode(mode));
  }
}

}  // namespace
}  // namespace server
