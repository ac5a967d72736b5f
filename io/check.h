// Always-on checks for internal faults: conditions that hold in every correct
// run of the program, whatever the clients or the input files do. A failed
// check writes the file, the line and the condition to standard error and
// aborts, in every build type (unlike assert, NDEBUG does not remove it).
//
// Not for outside input or a client's failure: text that does not read is an
// empty optional, a peer that went away is an IoError.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace io {

[[noreturn]] inline void checkFailed(const char* file, int line, const char* condition,
                                     const char* message) noexcept {
  std::fprintf(stderr, "%s:%d: internal fault: check failed: %s%s%s\n", file, line, condition,
               message[0] != '\0' ? ": " : "", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace io

#define CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::io::checkFailed(__FILE__, __LINE__, #condition, ""))
#define CHECK_MSG(condition, message) \
  ((condition) ? static_cast<void>(0)  \
               : ::io::checkFailed(__FILE__, __LINE__, #condition, (message)))
