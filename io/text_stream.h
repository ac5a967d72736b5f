// A buffered text stream over one file descriptor (socket, file, standard
// output): write text, write a character, read a line, wait for input with a
// time-out, flush, close, and two buffering modes. Every failure of the
// descriptor is an IoError.
//
// A stream is used by one thread at a time; nothing here locks.
//
// Output. Writes collect in a buffer. In block mode the buffer goes out on
// flush() and close(), and whenever it holds kFlushThreshold bytes or more;
// in line mode it also goes out at the end of every write() or put() whose
// data holds a line feed, all lines in one go. Each flush hands the whole
// buffer to the kernel in one system call when the descriptor takes it all.
//
// Sockets. A socket is recognised by fstat and written with send() and
// MSG_NOSIGNAL, so a vanished peer gives an IoError and never SIGPIPE, even
// when the process does not ignore that signal. A socket the stream owns is
// switched to non-blocking mode; every wait on it is a bounded poll. Other
// descriptors (files, standard output, pipes) are left as they are and
// written with write(); their writes may block as the kernel decides.
//
// Stall. A flush that makes no progress for stallLimit() (kStallLimit unless
// set otherwise; the peer stopped reading) fails.
//
// Broken state. After any failed flush (a stall, EPIPE, ECONNRESET, ...) the
// stream is broken: the descriptor is released at once (closed when owned),
// buffered output and input are discarded, and every later write(), put(),
// flush(), readLine() and waitForInput() throws IoError without waiting.
// close() of a broken stream returns quietly. A failed read does not break
// the stream: it throws, and the descriptor stays until close().
//
// Closed state. After close() every operation throws IoError, except close()
// (does nothing again) and setBuffering() (just records the mode).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/fd.h"
#include "io/io_error.h"

namespace io {

using Clock = std::chrono::steady_clock;

// The longest line a reader accepts, not counting its line feed.
inline constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;
// How long a write may make no progress before it fails.
inline constexpr std::chrono::milliseconds kStallLimit{10000};
// A block-buffered stream writes out once this many bytes are buffered.
inline constexpr std::size_t kFlushThreshold = std::size_t(64) << 10;

enum class Buffering {
  Block,  // written out when the buffer is large or on flush/close
  Line,   // written out at the end of every write that holds a line feed
};

// The outcome of a bounded line read.
enum class LineStatus {
  Ok,        // `line` holds the line, without its line feed
  TimedOut,  // the deadline passed before the line feed
  TooLong,   // more than the longest line arrived without a line feed
};

struct LineResult {
  LineStatus status = LineStatus::Ok;
  std::string line;
};

class TextStream {
 public:
  // Takes ownership of the descriptor. Sockets are switched to non-blocking
  // mode so that every wait is bounded by poll. Throws IoError when the
  // descriptor is not open (the descriptor is closed all the same).
  explicit TextStream(Fd fd, Buffering buffering = Buffering::Block);
  // A stream over a descriptor it does not own (standard output): close()
  // and the destructor flush but leave the descriptor open, so that it can
  // never be reused for another file while stray writes still aim at it.
  // The descriptor must stay open while the stream is open.
  static TextStream borrowed(int fd, Buffering buffering);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  // Flushes quietly (an IoError is dropped), then releases the descriptor.
  // May wait up to stallLimit() for a peer that does not read.
  ~TextStream();

  // Switching to line buffering writes out what is already buffered (and may
  // throw IoError like flush()), so a line written before the switch shows
  // at once.
  void setBuffering(Buffering b);
  Buffering buffering() const { return buffering_; }

  // For tests: how long a flush may make no progress before it fails.
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
  std::chrono::milliseconds stallLimit() const { return stallLimit_; }

  void write(std::string_view text);
  void put(char c);
  // Writes out everything buffered, in as few system calls as the
  // descriptor allows.
  void flush();
  // Flushes, then releases the descriptor. Closing a closed or broken stream
  // does nothing. A failed flush breaks the stream (the descriptor is
  // released), and then close() throws IoError; the stream counts as closed
  // afterwards either way.
  void close();
  // True once the descriptor has been released: after close(), or broken.
  bool isClosed() const;
  bool isBroken() const { return broken_; }

  // Waits up to `ms` for input; buffered input counts at once. Returns
  // whether input is there; end of input (or a connection error) counts as
  // input: the read that follows reports it. With 0 it only looks. A
  // negative wait fails with IoError.
  bool waitForInput(int ms);
  // Reads up to the next line feed, which is dropped (a carriage return is
  // kept). End of input after some characters ends the line; end of input
  // before any character throws IoError. Without a deadline it waits as long
  // as it takes; the line length is bounded by `maxBytes` either way.
  // After TimedOut or TooLong the input position is unspecified: the caller
  // is expected to give up on the peer.
  LineResult readLine(std::optional<Clock::time_point> deadline = std::nullopt,
                      std::size_t maxBytes = kMaxLineBytes);

  // The descriptor, or -1 once it has been released.
  int fd() const;

 private:
  TextStream(int fd, bool owned, Buffering buffering);
  void writeOut(std::string_view data);  // unbuffered, stall-bounded
  [[noreturn]] void breakStream(const std::string& reason);
  void releaseDescriptor();
  bool fill(std::optional<Clock::time_point> deadline);  // false: deadline passed
  void ensureOpen() const;
  void afterWrite(bool hasLineFeed);

  Fd owned_;
  int fd_ = -1;
  bool isSocket_ = false;
  bool closed_ = false;
  bool broken_ = false;
  bool eof_ = false;
  Buffering buffering_;
  std::chrono::milliseconds stallLimit_ = kStallLimit;
  std::string brokenReason_;
  std::string out_;
  std::string in_;
  std::size_t inPos_ = 0;
};

}  // namespace io
