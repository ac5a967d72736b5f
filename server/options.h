// The command line: the option table, its usage text, parsing the arguments
// into option uses, and applying them to the default configuration.
//
//   auto uses = server::parseOptions({"-p", "20006", "-m", "a.map"});
//   if (!uses) server::usageAndExit();
//   model::OptionsConfig config = server::applyOptions(*uses);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "model/board.h"
#include "model/config.h"

namespace server {

// The configuration every command line starts from (the port is
// model::kDefaultPort).
model::OptionsConfig defaultConfig();

// One entry of the option table. An action changes the one setting its option
// names; when the argument does not read it leaves the configuration as it
// is, without a message.
struct Option {
  char letter;                   // the short form "-" letter
  std::string_view name;         // the long form "--" name
  std::string_view placeholder;  // the argument's name in the usage text; empty: no argument
  std::string_view description;
  void (*action)(model::OptionsConfig& config, std::string_view argument);

  bool takesArgument() const { return !placeholder.empty(); }
};

// The thirteen options, in the order of the usage text.
extern const std::array<Option, 13> options;

// One option as it appeared on the command line: its table entry and its
// argument (empty for an option without argument).
struct OptionUse {
  const Option* option;
  std::string argument;
};

// The options of `args` (the program's arguments, without the program name)
// in command-line order, parsed in the getopt style: short options with the
// argument attached or in the next argument, options without argument
// combined ("-vq"); long options with the argument after "=" or in the next
// argument, given by their exact name or by a prefix of exactly one name;
// "--" ends the options. Arguments that are no options are skipped. None on
// any error: an unknown option, an ambiguous prefix, a missing argument, an
// argument given to an option that takes none.
// Uses the C library's getopt state: call from one thread at a time (the
// main thread at start-up; tests).
std::optional<std::vector<OptionUse>> parseOptions(const std::vector<std::string>& args);

// `defaultConfig` with the actions of `uses` applied from the last to the
// first, so that for every setting the first use whose argument reads decides.
model::OptionsConfig applyOptions(const std::vector<OptionUse>& uses);

// The usage text built from the option table: the header, then one line per
// option, every line ending in a line feed.
std::string usageText();

// Writes the usage text and one more line feed to standard error and ends the
// process with exit status 1.
[[noreturn]] void usageAndExit();

// The readers of option arguments, in the literal syntax: white space before
// the value is skipped and whatever follows it is ignored.
std::optional<std::int32_t> readIntArgument(std::string_view text);
std::optional<mpz_class> readIntegerArgument(std::string_view text);
std::optional<model::Position> readPosArgument(std::string_view text);
std::optional<std::vector<model::Position>> readPosListArgument(std::string_view text);

// The "-r" action: "uid:(x,y):command" adds a scripted robot. The robot goes
// in front of the list when the mode already is the robot mode (the actions
// run from the last option to the first, so the list ends up in command-line
// order); any other mode becomes the robot mode with this one robot. Fewer
// than three ':'-separated pieces, or a first or second piece that does not
// read, leave the configuration as it is; pieces after the third are dropped.
void addRobot(model::OptionsConfig& config, std::string_view argument);

}  // namespace server
