#include "server/startup.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "io/check.h"
#include "io/file.h"
#include "io/std_streams.h"
#include "model/board.h"
#include "model/package.h"
#include "server/options.h"
#include "server/server.h"

namespace server {

namespace {

StartupFailure unreadable(std::string_view what, const std::string& path,
                          const std::string& reason) {
  return {StartupFailure::Kind::Refused,
          "cannot read " + std::string(what) + " " + path + ": " + reason};
}

std::string boardSize(const model::Board& board) {
  return std::to_string(board.width()) + "x" + std::to_string(board.height());
}

// The first setting the server cannot run with on `board`, as the line that
// tells the user; none when all can be used.
std::optional<std::string> refusedSetting(const model::Config& config) {
  if (config.timeout && *config.timeout < 0) {
    return "invalid -t/--timeout " + std::to_string(*config.timeout) +
           ": a reply time-out cannot be negative";
  }
  const auto* series = std::get_if<model::GameSeries>(&config.mode);
  if (series && series->players <= 0) {
    return "invalid -n/--new " + std::to_string(series->players) +
           ": a game needs at least one player";
  }
  const model::Board& board = config.map;
  auto offBoard = [&](model::Position p) {
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
    // a literal + std::string&& (GCC bugs 105329, 105651).
    std::string text = " ";
    text += model::showPosition(p);
    text += ": the square is off the ";
    text += boardSize(board);
    text += " board";
    return text;
  };
  if (!board.contains(config.init)) return "invalid -i/--init" + offBoard(config.init);
  for (model::Position p : config.inits) {
    if (!board.contains(p)) return "invalid -j/--inits position" + offBoard(p);
  }
  if (const auto* robots = std::get_if<model::Robots>(&config.mode)) {
    for (const model::RobotSpec& spec : robots->specs) {
      if (!board.contains(spec.start)) {
        return "invalid -r/--robo start square of robot " + std::to_string(spec.uid) +
               offBoard(spec.start);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<model::OptionsConfig, StartupFailure> readCommandLine(
    const std::vector<std::string>& args) {
  auto uses = parseOptions(args);
  if (!uses) return StartupFailure{StartupFailure::Kind::Usage, {}};
  model::OptionsConfig config = applyOptions(*uses);
  if (!config.map || !config.packs) return StartupFailure{StartupFailure::Kind::Usage, {}};
  return config;
}

std::variant<model::Config, StartupFailure> loadConfig(const model::OptionsConfig& options) {
  const std::string& mapPath = options.map.value();
  const std::string& packsPath = options.packs.value();

  std::optional<model::Board> board;
  {
    // The map's text goes before the packages file is read.
    auto map = io::InputFile::open(mapPath);
    if (const int* error = std::get_if<int>(&map)) {
      return unreadable("map file", mapPath, std::generic_category().message(*error));
    }
    board = model::parseMap(std::get<io::InputFile>(map).text());
  }
  if (!board) return StartupFailure{StartupFailure::Kind::InvalidInput, "Invalid map file"};

  std::optional<model::EntryList> entries;
  {
    auto packs = io::InputFile::open(packsPath);
    if (const int* error = std::get_if<int>(&packs)) {
      return unreadable("packages file", packsPath, std::generic_category().message(*error));
    }
    // The text the reader is past leaves memory as it goes: at the end only
    // the packages are held, not the whole text beside them.
    io::InputFile& file = std::get<io::InputFile>(packs);
    entries = model::readPackLocations(file.text(),
                                       [&file](std::size_t read) { file.release(read); });
  }
  // A square off the board could never be reached; the file is wrong.
  if (!entries || std::any_of(entries->begin(), entries->end(),
                              [&](const model::Entry& e) { return !board->contains(e.first); })) {
    return StartupFailure{StartupFailure::Kind::InvalidInput, "Invalid pack file"};
  }

  model::Config config = options.withFiles(std::move(*board), std::move(*entries));
  if (auto refused = refusedSetting(config)) {
    return StartupFailure{StartupFailure::Kind::Refused, std::move(*refused)};
  }
  return config;
}

void failStartup(const StartupFailure& failure) {
  switch (failure.kind) {
    case StartupFailure::Kind::Usage:
      usageAndExit();
    case StartupFailure::Kind::InvalidInput:
      try {
        auto out = io::standardOutput();
        out->write(failure.message);
        out->write("\n");
        out->flush();
      } catch (const io::IoError& e) {
        io::reportError(e.what());
      }
      std::exit(1);
    case StartupFailure::Kind::Refused:
      io::reportError(failure.message);
      std::exit(1);
  }
  io::checkFailed(__FILE__, __LINE__, "failure.kind is one of the three kinds", "");
}

namespace {

// Every client holds a descriptor; a soft limit of 1024 would refuse
// connections long before a thousand bots have joined.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void runMain(int argc, char** argv) {
  // A write to a client that has gone must fail as an error, not end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto commandLine = readCommandLine(args);
  if (auto* failure = std::get_if<StartupFailure>(&commandLine)) failStartup(*failure);
  auto loaded = loadConfig(std::get<model::OptionsConfig>(commandLine));
  if (auto* failure = std::get_if<StartupFailure>(&loaded)) failStartup(*failure);

  // From here on other threads run and may still use the process's static
  // objects, so the process ends with _Exit, without running destructors.
  try {
    runServer(std::get<model::Config>(loaded));
    // Normally the game has closed its log on standard output already and
    // this does nothing; otherwise it flushes what is still buffered.
    io::standardOutput()->close();
  } catch (const std::exception& e) {
    io::reportError(e.what());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace server
