#include "io/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace io {
namespace {

// One read asks the kernel for this much, so a burst of lines costs one call.
constexpr std::size_t kReadChunk = std::size_t(64) << 10;
// A buffer that grew past this for one large write or line is given back.
constexpr std::size_t kKeepCapacity = 4 * kFlushThreshold;

std::string errnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Waits until `fd` is ready for `events` or the deadline passes (none: no
// limit). True when ready; an error or hang-up counts as ready, so that the
// next read or write reports it.
bool pollFor(int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      auto left = *deadline - Clock::now();
      // Round up: waking a little early would only poll again at once.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeoutMs = ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, timeoutMs);
    if (n > 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(errnoText("poll failed", errno));
    }
    if (deadline && Clock::now() >= *deadline) return false;
  }
}

void giveBackIfLarge(std::string& s) {
  if (s.capacity() > kKeepCapacity) std::string().swap(s);
}

}  // namespace

TextStream::TextStream(int fd, bool owned, Buffering buffering) : fd_(fd), buffering_(buffering) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) throw IoError("not an open descriptor");
  isSocket_ = S_ISSOCK(st.st_mode);
  // Only sockets become non-blocking: the flag belongs to the open file, and
  // on a terminal or an inherited pipe it would leak to other processes.
  if (isSocket_ && owned) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
      throw IoError(errnoText("cannot make socket non-blocking", errno));
  }
}

TextStream::TextStream(Fd fd, Buffering buffering) : TextStream(fd.get(), true, buffering) {
  owned_ = std::move(fd);
}

TextStream TextStream::borrowed(int fd, Buffering buffering) {
  return TextStream(fd, false, buffering);
}

TextStream::~TextStream() {
  if (!closed_ && !broken_) {
    try {
      flush();
    } catch (const IoError&) {
      // The stream is broken and its descriptor released; nothing to report
      // to from a destructor.
    }
  }
  releaseDescriptor();
}

void TextStream::setBuffering(Buffering b) {
  buffering_ = b;
  if (b == Buffering::Line && !out_.empty()) flush();
}

void TextStream::write(std::string_view text) {
  ensureOpen();
  out_.append(text);
  afterWrite(buffering_ == Buffering::Line && text.find('\n') != std::string_view::npos);
}

void TextStream::put(char c) {
  ensureOpen();
  out_.push_back(c);
  afterWrite(buffering_ == Buffering::Line && c == '\n');
}

void TextStream::afterWrite(bool hasLineFeed) {
  if (hasLineFeed || out_.size() >= kFlushThreshold) flush();
}

void TextStream::flush() {
  ensureOpen();
  if (out_.empty()) return;
  try {
    writeOut(out_);
  } catch (const IoError& e) {
    breakStream(e.what());
  }
  out_.clear();
  giveBackIfLarge(out_);
}

void TextStream::writeOut(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  auto lastProgress = Clock::now();
  while (left > 0) {
    // MSG_DONTWAIT keeps a socket write bounded even on a borrowed blocking
    // socket; MSG_NOSIGNAL turns a vanished peer into EPIPE.
    ssize_t n = isSocket_ ? ::send(fd_, p, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n == 0) throw IoError("write made no progress");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!pollFor(fd_, POLLOUT, lastProgress + stallLimit_))
        throw IoError("write stalled for " + std::to_string(stallLimit_.count()) + " ms");
      continue;
    }
    throw IoError(errnoText("write failed", errno));
  }
}

void TextStream::breakStream(const std::string& reason) {
  broken_ = true;
  brokenReason_ = reason;
  releaseDescriptor();
  throw IoError(reason);
}

void TextStream::releaseDescriptor() {
  out_.clear();
  giveBackIfLarge(out_);
  in_.clear();
  giveBackIfLarge(in_);
  inPos_ = 0;
  fd_ = -1;
  owned_.reset();
}

void TextStream::close() {
  if (closed_ || broken_) {
    closed_ = true;
    return;
  }
  try {
    flush();
  } catch (const IoError&) {
    closed_ = true;  // flush broke the stream and released the descriptor
    throw;
  }
  closed_ = true;
  in_.clear();
  inPos_ = 0;
  fd_ = -1;
  // A close error matters for files (the data may not have reached the
  // disk); EINTR still releases the descriptor on Linux and is no failure.
  if (owned_.reset() != 0 && errno != EINTR) throw IoError(errnoText("close failed", errno));
}

bool TextStream::isClosed() const { return closed_ || broken_; }

int TextStream::fd() const { return fd_; }

void TextStream::ensureOpen() const {
  if (broken_) throw IoError("stream is broken: " + brokenReason_);
  if (closed_) throw IoError("stream is closed");
}

bool TextStream::waitForInput(int ms) {
  if (ms < 0) throw IoError("negative wait for input");
  ensureOpen();
  if (inPos_ < in_.size() || eof_) return true;
  return pollFor(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(ms));
}

bool TextStream::fill(std::optional<Clock::time_point> deadline) {
  // Keep only the unread part, so the buffer holds at most one line and one
  // read's worth; this runs at most once per line.
  if (inPos_ > 0) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
  char buf[kReadChunk];
  // A socket is read without blocking, so a deadline is kept by poll alone.
  // Other descriptors may block in read(): with a deadline, poll first.
  bool pollFirst = !isSocket_ && deadline.has_value();
  for (;;) {
    if (pollFirst && !pollFor(fd_, POLLIN, deadline)) return false;
    ssize_t n = isSocket_ ? ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) : ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!pollFor(fd_, POLLIN, deadline)) return false;
      continue;
    }
    throw IoError(errnoText("read failed", errno));
  }
}

LineResult TextStream::readLine(std::optional<Clock::time_point> deadline, std::size_t maxBytes) {
  ensureOpen();
  // How much of the pending line has been searched for a line feed already,
  // so a long line arriving in small pieces is scanned once.
  std::size_t scanned = 0;
  for (;;) {
    std::size_t avail = in_.size() - inPos_;
    std::size_t limit = std::min(avail, maxBytes + 1);
    const char* base = in_.data() + inPos_;
    if (scanned < limit) {
      const void* nl = std::memchr(base + scanned, '\n', limit - scanned);
      if (nl != nullptr) {
        std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
        LineResult r{LineStatus::Ok, std::string(base, len)};
        inPos_ += len + 1;
        if (inPos_ == in_.size()) {
          in_.clear();
          inPos_ = 0;
          giveBackIfLarge(in_);
        }
        return r;
      }
      scanned = limit;
    }
    if (avail > maxBytes) {
      in_.clear();
      inPos_ = 0;
      giveBackIfLarge(in_);
      return {LineStatus::TooLong, {}};
    }
    if (eof_) {
      if (avail == 0) throw IoError("end of input");
      LineResult r{LineStatus::Ok, std::string(base, avail)};
      in_.clear();
      inPos_ = 0;
      return r;
    }
    if (!fill(deadline)) return {LineStatus::TimedOut, {}};
  }
}

}  // namespace io
