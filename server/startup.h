// Start-up: from the command line to a running server. Reads the options,
// insists on a map and a packages file, reads and validates both and the
// settings that depend on the board, and hands the configuration to
// runServer.
//
// Exits: the usage text (status 1); "Invalid map file" or "Invalid pack file"
// on standard output (status 1); a file that cannot be read or a setting the
// server cannot run with, one line on standard error (status 1); the end of
// the one-game and robot modes (status 0); a failure escaping the server, its
// message on standard error (status 1).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/config.h"

namespace server {

// Why start-up does not run the server, with what it tells the user.
struct StartupFailure {
  enum class Kind {
    Usage,         // the usage text on standard error
    InvalidInput,  // `message` as a line on standard output
    Refused,       // `message` as a line on standard error
  };
  Kind kind;
  std::string message;  // without the line feed; empty for Usage
};

// The configuration the arguments give (without the program name), or the
// usage failure when they do not parse or name no map or no packages file.
std::variant<model::OptionsConfig, StartupFailure> readCommandLine(
    const std::vector<std::string>& args);

// The configuration with the map file and the packages file read and parsed,
// in this order (the packages file is not opened when the map file fails),
// and then the settings checked against the board: a negative reply
// time-out, a series of games of fewer than one player, and a default start
// square, a first start square or a scripted robot's start square off the
// board are refused. `options` must name both files.
std::variant<model::Config, StartupFailure> loadConfig(const model::OptionsConfig& options);

// Tells the user what `failure` says and ends the process with status 1.
// Only for start-up, before other threads exist.
[[noreturn]] void failStartup(const StartupFailure& failure);

// The whole program: start-up, then runServer, then the end of the process
// with the status above. Call from the main thread only, once.
[[noreturn]] void runMain(int argc, char** argv);

}  // namespace server
