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

#include "io/capacity.h"
#include "io/check.h"
#include "io/drainer.h"

namespace io {
namespace {

// One read asks the kernel for this much, so a burst of lines costs one call.
constexpr std::size_t kReadChunk = std::size_t(64) << 10;
// An input buffer that grew past this for one large line is given back, so
// that a connection holds memory for what it holds now, not for the longest
// line it ever received.
constexpr std::size_t kKeepCapacity = std::size_t(16) << 10;

std::string errnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// A descriptor that is not open, or memory the call may not touch, is a
// fault of this program, never of a peer; every other failure is the
// connection's, an IoError.
void checkNotMisuse(int err, const char* call) {
  CHECK_MSG(err != EBADF && err != EFAULT && err != ENOTSOCK, call);
}

// Milliseconds left until the deadline, for poll (-1: no deadline).
int pollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  // Round up: waking a little early would only poll again at once.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// One poll of `fd` for `events` until the deadline. The events that
// arrived (0: the deadline passed), retried after an interruption.
short pollOnce(int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, pollTimeout(deadline));
    if (n > 0) return p.revents;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // Poll on one descriptor rejects nothing but a bad argument.
    CHECK_MSG(errno != EINVAL, "poll on a stream failed");
    checkNotMisuse(errno, "poll on a stream failed");
    throw IoError(errnoText("poll failed", errno));
  }
}

// Waits until `fd` is ready for `events` or the deadline passes (none: no
// limit). True when ready; an error or hang-up counts as ready, so that the
// next read or write reports it.
bool pollFor(int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (pollOnce(fd, events, deadline) != 0) return true;
    if (deadline && Clock::now() >= *deadline) return false;
  }
}

std::string msText(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

}  // namespace

TextStream::TextStream(int fd, bool owned, Buffering buffering) : fd_(fd), buffering_(buffering) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) throw IoError("not an open descriptor");
  isSocket_ = S_ISSOCK(st.st_mode);
  keepsOutput_ = isSocket_ && owned;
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
      close();
    } catch (const IoError&) {
      // The stream is broken and its descriptor released; nothing to report
      // to from a destructor.
    }
  }
  releaseDescriptor();
}

void TextStream::setBuffering(Buffering b) {
  buffering_ = b;
  if (b == Buffering::Line && !closed_ && !broken_ && !out_.empty()) flush();
}

void TextStream::write(std::string_view text) {
  ensureOpen();
  out_.append(text);
  afterWrite(buffering_ == Buffering::Line && text.find('\n') != std::string_view::npos);
}

void TextStream::put(char c) {
  ensureOpen();
  out_.append(c);
  afterWrite(buffering_ == Buffering::Line && c == '\n');
}

void TextStream::writeLine(std::string_view text) {
  ensureOpen();
  out_.append(text);
  out_.append('\n');
  afterWrite(buffering_ == Buffering::Line);
}

void TextStream::writeShared(SharedText text) {
  ensureOpen();
  const bool hasLineFeed =
      buffering_ == Buffering::Line && text &&
      (text->ends_with('\n') || text->find('\n') != std::string::npos);
  out_.append(std::move(text));
  afterWrite(hasLineFeed);
}

void TextStream::afterWrite(bool hasLineFeed) {
  // On a client socket shared lines do not count: they cost the connection
  // no memory, and a player's report line waits for its next package line so
  // that both leave in one send. Elsewhere everything queued counts.
  const std::size_t buffered = keepsOutput_ ? out_.ownBytes() : out_.size();
  if (hasLineFeed || buffered >= kFlushThreshold) {
    flush();
    return;
  }
  // A write that does not flush still fails on output kept too long, once
  // the socket has had a last chance to take it.
  if (stuckSince_ &&
      (out_.size() > keptLimit_ || Clock::now() - *stuckSince_ >= stallLimit_)) {
    sendKept();
    checkKeptLimits();
  }
}

void TextStream::flush() {
  ensureOpen();
  if (out_.empty()) return;
  if (keepsOutput_) {
    sendKept();
    checkKeptLimits();
    return;
  }
  try {
    writeOutWaiting();
  } catch (const IoError& e) {
    breakStream(e.what());
  }
}

void TextStream::sendKept() {
  SendOutcome out = out_.sendTo(fd_);
  if (out.status == SendStatus::Failed) {
    checkNotMisuse(out.error, "send on a stream failed");
    breakStream(errnoText("write failed", out.error));
  }
  if (out_.empty()) {
    stuckSince_.reset();
  } else if (out.sent > 0 || !stuckSince_) {
    stuckSince_ = Clock::now();
  }
}

void TextStream::checkKeptLimits() {
  if (out_.size() > keptLimit_)
    breakStream("output kept past " + std::to_string(keptLimit_) + " bytes");
  if (stuckSince_ && Clock::now() - *stuckSince_ >= stallLimit_)
    breakStream("output stalled for " + msText(stallLimit_));
}

void TextStream::writeOutWaiting() {
  auto lastProgress = Clock::now();
  for (;;) {
    SendOutcome out = isSocket_ ? out_.sendTo(fd_) : out_.writeTo(fd_);
    if (out.sent > 0) lastProgress = Clock::now();
    if (out.status == SendStatus::Drained) return;
    if (out.status == SendStatus::Failed) {
      checkNotMisuse(out.error, "write on a stream failed");
      throw IoError(errnoText("write failed", out.error));
    }
    if (!pollFor(fd_, POLLOUT, lastProgress + stallLimit_))
      throw IoError("write stalled for " + msText(stallLimit_));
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
  stuckSince_.reset();
  in_.clear();
  giveBackCapacity(in_, kKeepCapacity);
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
  giveBackCapacity(in_, kKeepCapacity);
  inPos_ = 0;
  fd_ = -1;
  if (!out_.empty()) {
    // The peer has not taken everything yet: it gets the rest in the
    // background, so a slow reader still receives its last lines.
    const auto since = stuckSince_.value_or(Clock::now());
    stuckSince_.reset();
    Drainer::instance().adopt(std::move(owned_), std::move(out_), stallLimit_, since);
    out_ = OutputQueue();
    return;
  }
  // A close error matters for files (the data may not have reached the
  // disk); EINTR still releases the descriptor on Linux and is no failure.
  if (owned_.reset() != 0 && errno != EINTR) throw IoError(errnoText("close failed", errno));
}

bool TextStream::isClosed() const { return closed_ || broken_; }

int TextStream::fd() const { return fd_; }

void TextStream::ensureOpen() const {
  if (broken_) throw IoError("stream is broken: " + brokenReason_);
  CHECK_MSG(!closed_, "stream used after close");
}

bool TextStream::waitForInput(int ms) {
  if (ms < 0) throw IoError("negative wait for input");
  ensureOpen();
  if (inPos_ < in_.size() || eof_) return true;
  return waitReadable(Clock::now() + std::chrono::milliseconds(ms));
}

bool TextStream::waitReadable(std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (!stuckSince_) return pollFor(fd_, POLLIN, deadline);
    // While output is kept, the wait also sends it, and ends when it has
    // not moved for the stall limit.
    auto until = *stuckSince_ + stallLimit_;
    const bool stallFirst = !deadline || until < *deadline;
    if (!stallFirst) until = *deadline;
    const short got = pollOnce(fd_, POLLIN | POLLOUT, until);
    // Input first: a reply that is there is read even when the peer has
    // gone meanwhile.
    if (got & (POLLIN | POLLERR | POLLHUP)) return true;
    if (got & POLLOUT) {
      sendKept();
      continue;
    }
    if (stallFirst) checkKeptLimits();
    if (!stallFirst && Clock::now() >= until) return false;
  }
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
    if (pollFirst && !waitReadable(deadline)) return false;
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
      if (!waitReadable(deadline)) return false;
      continue;
    }
    checkNotMisuse(errno, "read on a stream failed");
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
          giveBackCapacity(in_, kKeepCapacity);
        }
        return r;
      }
      scanned = limit;
    }
    if (avail > maxBytes) {
      in_.clear();
      inPos_ = 0;
      giveBackCapacity(in_, kKeepCapacity);
      return {LineStatus::TooLong, {}};
    }
    if (eof_) {
      if (avail == 0) throw IoError("end of input");
      LineResult r{LineStatus::Ok, std::string(base, avail)};
      in_.clear();
      inPos_ = 0;
      giveBackCapacity(in_, kKeepCapacity);
      return r;
    }
    if (!fill(deadline)) return {LineStatus::TimedOut, {}};
  }
}

}  // namespace io
