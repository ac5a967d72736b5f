/*
 * Turns command-line arguments into a configuration by way of one option table. Parsing yields a
 * list of uses, each pointing at its table entry; applying them runs the entries' actions on the
 * default configuration, last use first. Because a later action overwrites an earlier one, the
 * leftmost readable use wins. The usage text comes from the same table, so parser and help cannot
 * drift apart.
 */
#include "server/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "io/std_streams.h"
#include "model/literal.h"
#include "model/util.h"

namespace server {

model::OptionsConfig defaultConfig() { return model::OptionsConfig{}; }

std::optional<std::int32_t> readIntArgument(std::string_view text) {
  return model::readFirst(model::intReader, text);
}

std::optional<mpz_class> readIntegerArgument(std::string_view text) {
  return model::readFirst(model::integerReader, text);
}

std::optional<model::Position> readPosArgument(std::string_view text) {
  return model::readFirst(model::positionReader, text);
}

std::optional<std::vector<model::Position>> readPosListArgument(std::string_view text) {
  return model::readFirst(
      [](model::Parser& p, int prec) { return model::readList(p, prec, model::positionReader); },
      text);
}

namespace {

// The port is the number modulo 65536: 65537 gives 1, and a value of -1 gives 65535.
void setPort(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntegerArgument(argument)) {
    // Floor division keeps the remainder in 0..65535 for negative numbers too.
    config.port = static_cast<std::uint16_t>(mpz_fdiv_ui(n->get_mpz_t(), 65536));
  }
}

// Shares the mode setting with the one-game and robot actions, so these options displace one
// another and the leftmost readable one decides.
void setNewGame(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntArgument(argument)) config.mode = model::GameSeries{*n};
}

void setOneGame(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntArgument(argument)) config.mode = model::OneGame{*n};
}

// Only the file name is stored; nothing is opened here, so a bad path goes unnoticed at this
// point.
void setMap(model::OptionsConfig& config, std::string_view argument) {
  config.map = std::string(argument);
}

void setPacks(model::OptionsConfig& config, std::string_view argument) {
  config.packs = std::string(argument);
}

void setFuel(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntegerArgument(argument)) config.fuel = std::move(*n);
}

void setCapacity(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntegerArgument(argument)) config.capacity = std::move(*n);
}

// Verbose and quiet write the same setting: for "-vq" quiet is applied first and verbose last, so
// verbose stays.
void setVerbose(model::OptionsConfig& config, std::string_view) {
  config.verbosity = model::Verbosity::Verbose;
}

void setQuiet(model::OptionsConfig& config, std::string_view) {
  config.verbosity = model::Verbosity::Quiet;
}

void setInit(model::OptionsConfig& config, std::string_view argument) {
  if (auto p = readPosArgument(argument)) config.init = *p;
}

void setInits(model::OptionsConfig& config, std::string_view argument) {
  if (auto ps = readPosListArgument(argument)) config.inits = std::move(*ps);
}

void setTimeout(model::OptionsConfig& config, std::string_view argument) {
  if (auto n = readIntArgument(argument)) config.timeout = *n;
}

// The braces build a string of two characters; with parentheses the '-' would be taken as a repeat
// count.
std::string shortForm(const Option& o) {
  std::string s{'-', o.letter};
  if (o.takesArgument()) s.append(" ").append(o.placeholder);
  return s;
}

std::string longForm(const Option& o) {
  std::string s = "--" + std::string(o.name);
  if (o.takesArgument()) s.append("=").append(o.placeholder);
  return s;
}

}  // namespace

void addRobot(model::OptionsConfig& config, std::string_view argument) {
  std::vector<std::string> pieces = model::splitByChar(':', argument);
  // Must come before the pieces are indexed. "7:(1,2):run:x" splits into four pieces and gives the
  // command "run".
  if (pieces.size() < 3) return;
  auto uid = readIntArgument(pieces[0]);
  auto start = readPosArgument(pieces[1]);
  if (!uid || !start) return;
  model::RobotSpec spec{*uid, *start, std::move(pieces[2])};
  // For "-r A -r B", B arrives first and A is then put in front, giving A, B.
  if (auto* robots = std::get_if<model::Robots>(&config.mode)) {
    robots->specs.insert(robots->specs.begin(), std::move(spec));
  } else {
    // Replacing the mode discards what it held: in "-r A -n 4 -r B", B makes a robot list, the
    // series replaces it, and A starts a new list without B.
    config.mode = model::Robots{{std::move(spec)}};
  }
}

// The letter is also the code the parser matches on, so it must be unique. An empty placeholder is
// what marks an option as taking no argument, in parsing and usage text alike.
const std::array<Option, 13> options = {{
    {'p', "port", "NUM", "port to listen on", setPort},
    {'n', "new", "NUM", "new game every NUM players", setNewGame},
    {'o', "one", "NUM", "one game with NUM players", setOneGame},
    {'m', "map", "FILE", "the map to use for the game", setMap},
    {'k', "packs", "FILE", "locations of packages", setPacks},
    {'f', "fuel", "NUM", "fuel for each player", setFuel},
    {'c', "capacity", "NUM", "capacity for each player", setCapacity},
    {'v', "verbose", "", "display a lot of info", setVerbose},
    {'q', "quiet", "", "don't display any info", setQuiet},
    {'i', "init", "(NUM,NUM)", "set the default initial position", setInit},
    {'j', "inits", "[(NUM,NUM)]", "set the first initial positions", setInits},
    {'t', "timeout", "NUM", "set timeout in millisecs", setTimeout},
    {'r', "robo", "NUM:(NUM,NUM):CMD", "a player with uid:initial_pos:command", addRobot},
}};

std::optional<std::vector<OptionUse>> parseOptions(const std::vector<std::string>& args) {
  // "-" first: every argument that is no option comes back in order as code 1,
  // so the options are never permuted, whatever POSIXLY_CORRECT says. ":"
  // next: a missing argument is reported (as ':') and nothing is printed.
  std::string optstring = "-:";
  std::vector<std::string> names;
  names.reserve(options.size());
  std::vector<::option> longOptions;
  // A colon after a letter tells getopt that the option needs an argument; the table yields
  // "-:p:n:o:m:k:f:c:vqi:j:t:r:".
  for (const Option& o : options) {
    optstring.push_back(o.letter);
    if (o.takesArgument()) optstring.push_back(':');
    names.emplace_back(o.name);
  }
  // A second loop, so that the pointers are taken once the name strings have their final place; a
  // short string keeps its characters inside itself and would take them along if moved. The null
  // flag makes getopt return the letter, giving long and short forms the same code.
  for (std::size_t i = 0; i < options.size(); ++i) {
    longOptions.push_back({names[i].c_str(),
                           options[i].takesArgument() ? required_argument : no_argument, nullptr,
                           options[i].letter});
  }
  // getopt_long finds the end of the array by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt wants writable argv; it keeps pointers into it, so every argument
  // taken is copied out before the storage goes.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  // getopt starts reading at index 1, so slot 0 must be occupied or the first real argument would
  // be lost.
  storage.emplace_back("robot-server");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers stay good only while the storage neither grows nor changes, so they are collected
  // after the last insertion.
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  // optind = 0 makes glibc start afresh, forgetting the position inside a
  // group of short options left by an earlier parse.
  ::opterr = 0;
  ::optind = 0;
  std::vector<OptionUse> uses;
  for (;;) {
    int code = ::getopt_long(static_cast<int>(storage.size()), argv.data(), optstring.c_str(),
                             longOptions.data(), nullptr);
    // Reached at the end of the arguments or at "--"; whatever follows "--" is not looked at.
    if (code == -1) break;
    if (code == 1) continue;  // an ordinary argument
    auto it = std::find_if(options.begin(), options.end(),
                           [&](const Option& o) { return o.letter == code; });
    // One bad option rejects the entire command line, including the uses already collected.
    if (it == options.end()) return std::nullopt;  // '?' or ':'
    // The entry pointer may outlive this call because the table is a global; the argument text may
    // not, hence the copy.
    uses.push_back({&*it, it->takesArgument() && ::optarg ? std::string(::optarg) : std::string()});
  }
  return uses;
}

model::OptionsConfig applyOptions(const std::vector<OptionUse>& uses) {
  model::OptionsConfig config = defaultConfig();
  // For "-p 1 -p 2" the 2 is set first and then overwritten by 1. If the first argument did not
  // read, its action would change nothing and 2 would remain.
  for (auto it = uses.rbegin(); it != uses.rend(); ++it) it->option->action(config, it->argument);
  return config;
}

std::string usageText() {
  // Widths are measured over the whole table first, so the subtractions below cannot go under
  // zero. The widest short form, that of 'r', has 20 characters, so "-v" is padded with 18 spaces.
  std::size_t shortWidth = 0;
  std::size_t longWidth = 0;
  for (const Option& o : options) {
    shortWidth = std::max(shortWidth, shortForm(o).size());
    longWidth = std::max(longWidth, longForm(o).size());
  }
  std::string text = "Required: map and packs.\n usage:\n";
  for (const Option& o : options) {
    std::string s = shortForm(o);
    std::string l = longForm(o);
    text.append("  ").append(s).append(shortWidth - s.size(), ' ');
    text.append("  ").append(l).append(longWidth - l.size(), ' ');
    text.append("  ").append(o.description).append("\n");
  }
  return text;
}

void usageAndExit() {
  // reportError adds the extra line feed and writes it all in one write.
  io::reportError(usageText());
  std::exit(1);
}

}  // namespace server
