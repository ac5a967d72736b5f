// A buffered text stream over one file descriptor (socket, file, standard
// output): write text, a character or a shared line, read a line, wait for
// input with a time-out, flush, close, and two buffering modes. Every
// failure of the peer or the descriptor is an IoError; a misuse that a
// correct program never makes (any use after close()) is an internal fault
// and aborts.
//
// A stream is used by one thread at a time; nothing here locks. Shared
// lines (SharedText) are immutable and may be handed to many streams in
// many threads; a stream keeps a reference to each until it is sent (a
// short one is copied instead), so the caller need not keep it alive.
//
// Lifetimes. An owned descriptor belongs to the stream, and after a close()
// that leaves output kept, to the Drainer until it is sent or released. A
// borrowed descriptor must stay open as long as the stream is open.
//
// Output. Writes collect in an output queue. In block mode the queue goes
// out on flush() and close(), and whenever it holds kFlushThreshold bytes or
// more at the end of a write (on a client socket only the stream's own text
// counts, shared lines not); in line mode it also goes out at the end of
// every write whose data holds a line feed, all lines in one go. Each flush hands the whole queue to
// the kernel in one system call when the descriptor takes it all.
//
// Client sockets (a socket the stream owns; made non-blocking) never make
// the caller wait to write: what the socket does not take at once is kept in
// the queue and sent as the socket drains, at the next write, flush or close
// and while waitForInput() or readLine() wait for the peer. Kept output that
// has not moved for stallLimit() (kStallLimit unless set otherwise), or has
// grown past keptLimit() bytes (kKeptLimit), breaks the stream at the next
// write, flush, close or wait. close() with output still kept hands the
// socket and the output to the background Drainer (io/drainer.h), which
// sends the rest and then closes the socket, or releases it after the stall
// limit; the stream counts as closed at once.
//
// Other descriptors (files, standard output, pipes, borrowed sockets) are
// left as they are; a flush writes everything before it returns and fails
// when it makes no progress for stallLimit(). Sockets are written with
// MSG_NOSIGNAL, so a vanished peer gives an IoError and never SIGPIPE.
//
// Broken state. After a failed flush or send (a stall, the kept limit,
// EPIPE, ECONNRESET, ...) the stream is broken: the descriptor is released
// at once (closed when owned), queued output and buffered input are
// discarded, and every later write, flush, readLine() and waitForInput()
// throws IoError without waiting. close() of a broken stream returns
// quietly. A failed read does not break the stream: it throws, and the
// descriptor stays until close().
//
// Closed state. After close() only close() (does nothing again),
// setBuffering() (records the mode) and the observers (isClosed(),
// isBroken(), fd(), queuedBytes(), buffering(), the limits) may be called;
// anything else is an internal fault.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/fd.h"
#include "io/io_error.h"
#include "io/output_queue.h"

namespace io {

using Clock = std::chrono::steady_clock;

// The longest line a reader accepts, not counting its line feed.
inline constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;
// How long output may make no progress before the stream fails.
inline constexpr std::chrono::milliseconds kStallLimit{10000};
// How much output a client socket may keep before the stream fails.
inline constexpr std::size_t kKeptLimit = std::size_t(64) << 20;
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
  // Closes quietly (an IoError is dropped). Output kept for a client socket
  // goes to the Drainer; for other descriptors the final flush may wait up
  // to stallLimit().
  ~TextStream();

  // Switching to line buffering writes out what is already buffered (and may
  // throw IoError like flush()), so a line written before the switch shows
  // at once.
  void setBuffering(Buffering b);
  Buffering buffering() const { return buffering_; }

  // How long output may make no progress before the stream fails, and how
  // many bytes a client socket may keep (small values for tests).
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
  std::chrono::milliseconds stallLimit() const { return stallLimit_; }
  void setKeptLimit(std::size_t bytes) { keptLimit_ = bytes; }
  std::size_t keptLimit() const { return keptLimit_; }

  void write(std::string_view text);
  void put(char c);
  // The text and one line feed, as one write.
  void writeLine(std::string_view text);
  // A shared text, queued by reference: it is not copied, and it stays
  // alive in the queue until sent.
  void writeShared(SharedText text);
  // Hands everything queued to the kernel, in as few system calls as the
  // descriptor allows. On a client socket it does not wait: what the socket
  // does not take stays kept.
  void flush();
  // Flushes, then releases the descriptor (a client socket with output
  // still kept goes to the Drainer). Closing a closed or broken stream does
  // nothing. A failed flush breaks the stream (the descriptor is released),
  // and then close() throws IoError; the stream counts as closed afterwards
  // either way.
  void close();
  // True once the descriptor has been released: after close(), or broken.
  bool isClosed() const;
  bool isBroken() const { return broken_; }
  // Bytes queued and not yet taken by the descriptor.
  std::size_t queuedBytes() const { return out_.size(); }

  // Waits up to `ms` for input; buffered input counts at once. Returns
  // whether input is there; end of input (or a connection error) counts as
  // input: the read that follows reports it. With 0 it only looks. A
  // negative wait fails with IoError. Kept output is sent while it waits,
  // and its stall limit ends the wait with an IoError.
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
  void writeOutWaiting();  // other descriptors: everything, stall-bounded
  void sendKept();         // client sockets: what the socket takes now
  void checkKeptLimits();
  [[noreturn]] void breakStream(const std::string& reason);
  void releaseDescriptor();
  bool fill(std::optional<Clock::time_point> deadline);  // false: deadline passed
  // Waits for input until the deadline (none: no limit), sending kept
  // output meanwhile. True when input (or an error or hang-up) is there.
  bool waitReadable(std::optional<Clock::time_point> deadline);
  void ensureOpen() const;
  void afterWrite(bool hasLineFeed);

  Fd owned_;
  int fd_ = -1;
  bool isSocket_ = false;
  bool keepsOutput_ = false;  // an owned socket: output is kept, never waited for
  bool closed_ = false;
  bool broken_ = false;
  bool eof_ = false;
  Buffering buffering_;
  std::chrono::milliseconds stallLimit_ = kStallLimit;
  std::size_t keptLimit_ = kKeptLimit;
  // Since when kept output has not moved; none while nothing is kept.
  std::optional<Clock::time_point> stuckSince_;
  std::string brokenReason_;
  OutputQueue out_;
  std::string in_;
  std::size_t inPos_ = 0;
};

}  // namespace io
