// The series mode: games of N participants each, one after the other
// without end, each played in a thread of its own and logged to a file of
// its own in the working directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <gmpxx.h>

#include "model/config.h"
#include "server/listener.h"

namespace server {

// The game numbers 1, 2, 3, ... without bound.
class GameNumbers {
 public:
  // The next number; the first call gives 1.
  mpz_class next() {
    ++last_;
    return last_;
  }

 private:
  mpz_class last_ = 0;
};

// "game_" + the time as "%a %b %e %H:%M:%S %Z %Y" (English names) + "_" +
// port + "_" + k + ".log", every blank then turned into "_". The zone is the
// abbreviation the calendar time carries.
std::string gameLogName(const std::tm& localTime, std::uint16_t port, const mpz_class& k);

// For k = 1, 2, ...: "# ready for game k (N players)" on standard output,
// flushed at once; creates or truncates the game's log file, gathers and
// admits its N participants with that file as the game's log, then plays it
// in a detached thread (a failure there ends that game only, reported on
// standard error) and goes on at once. While descriptors, threads or
// memory are short, creating the log file or starting the game's thread is
// tried again after a pause growing from 5 ms to 500 ms; a log file that
// cannot be created for another reason ends the series with io::IoError. Main thread; the only reader of
// `channel`; never returns otherwise.
[[noreturn]] void gameSeries(std::int32_t n, JoinChannel& channel, const model::Config& config);

}  // namespace server
