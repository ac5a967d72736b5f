#include "io/shortage.h"

#include <algorithm>
#include <cerrno>

namespace io {

bool isResourceShortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM || err == EAGAIN;
}

void ShortageBackoff::pause() {
  std::this_thread::sleep_for(next_);
  next_ = std::min(next_ * 2, std::chrono::milliseconds(500));
}

}  // namespace io
