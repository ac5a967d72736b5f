/*
 * Provides one shared, buffered stream over standard output and a direct, unbuffered way to write
 * a line to standard error.
 */
#include "io/std_streams.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace io {

std::shared_ptr<TextStream> standardOutput() {
  static const std::shared_ptr<TextStream> stream(new TextStream(TextStream::borrowed(
      STDOUT_FILENO, ::isatty(STDOUT_FILENO) ? Buffering::Line : Buffering::Block)));
  return stream;
}

void reportError(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n > 0) {
      // After a partial write the loop sends the rest: with 4 of 10 bytes written, 6 are left.
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace io
