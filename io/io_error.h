// Input/output failures on a client's connection or a file: expected events
// that the caller handles where the game says (a robot dies, an observer is
// closed). Distinct from internal faults, which are never caught.
#pragma once

#include <stdexcept>
#include <string>

namespace io {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace io
