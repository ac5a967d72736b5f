#include "io/fd.h"

#include <unistd.h>

namespace io {

int Fd::reset() {
  int fd = std::exchange(fd_, -1);
  if (fd < 0) return 0;
  // No retry on EINTR: Linux releases the descriptor even then, and a second
  // close could hit a descriptor another thread has just been given.
  return ::close(fd);
}

}  // namespace io
