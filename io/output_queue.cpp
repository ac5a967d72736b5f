#include "io/output_queue.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

#include "io/capacity.h"

namespace io {
namespace {

// Pieces handed to one system call; a queue rarely holds more than a few
// (a report line, a package line), a stalled one may hold thousands.
constexpr std::size_t kMaxIov = 64;
// Own text that grew past this for one large line is given back once sent.
constexpr std::size_t kKeepCapacity = std::size_t(4) << 10;
// A shared chunk shorter than this is copied: its reference and its place in
// the queue would cost more memory than its bytes, which matters for a
// client that stopped reading and collects thousands of short lines.
constexpr std::size_t kCopyBelow = 512;

}  // namespace

void OutputQueue::append(std::string_view text) {
  tail_.append(text);
  size_ += text.size();
}

void OutputQueue::append(char c) {
  tail_.push_back(c);
  ++size_;
}

void OutputQueue::append(SharedText chunk) {
  if (!chunk || chunk->empty()) return;
  if (chunk->size() < kCopyBelow) {
    append(std::string_view(*chunk));
    return;
  }
  sealTail();
  size_ += chunk->size();
  pieces_.push_back(Piece{std::move(chunk), 0});
}

void OutputQueue::sealTail() {
  if (tail_.empty()) return;
  // Moving keeps the bytes where they are; the new tail starts empty.
  pieces_.push_back(Piece{shareText(std::move(tail_)), 0});
  tail_ = std::string();
}

void OutputQueue::consume(std::size_t n) {
  size_ -= n;
  while (n > 0 && !pieces_.empty()) {
    Piece& p = pieces_.front();
    const std::size_t left = p.chunk->size() - p.offset;
    if (n < left) {
      p.offset += n;
      return;
    }
    n -= left;
    pieces_.pop_front();
  }
  if (n == 0) return;
  if (n == tail_.size()) {
    tail_.clear();
    giveBackCapacity(tail_, kKeepCapacity);
    return;
  }
  // Part of the own text went: the rest becomes a piece, so that nothing is
  // moved within the string.
  sealTail();
  pieces_.back().offset = n;
}

std::size_t OutputQueue::gather(iovec* iov, std::size_t max) const {
  std::size_t count = 0;
  for (const Piece& p : pieces_) {
    if (count == max) return count;
    iov[count].iov_base = const_cast<char*>(p.chunk->data() + p.offset);
    iov[count].iov_len = p.chunk->size() - p.offset;
    ++count;
  }
  if (count < max && !tail_.empty()) {
    iov[count].iov_base = const_cast<char*>(tail_.data());
    iov[count].iov_len = tail_.size();
    ++count;
  }
  return count;
}

template <class Call>
SendOutcome OutputQueue::drainWith(Call&& call, int failureWithoutErrno) {
  SendOutcome out;
  while (size_ > 0) {
    iovec iov[kMaxIov];
    const std::size_t count = gather(iov, kMaxIov);
    ssize_t n = call(iov, count);
    if (n > 0) {
      consume(static_cast<std::size_t>(n));
      out.sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      out.status = SendStatus::Blocked;
      return out;
    }
    out.status = SendStatus::Failed;
    out.error = n < 0 ? errno : failureWithoutErrno;
    return out;
  }
  out.status = SendStatus::Drained;
  return out;
}

SendOutcome OutputQueue::sendTo(int fd) {
  return drainWith(
      [fd](iovec* iov, std::size_t count) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        return ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      },
      EPIPE);
}

SendOutcome OutputQueue::writeTo(int fd) {
  return drainWith(
      [fd](iovec* iov, std::size_t count) { return ::writev(fd, iov, static_cast<int>(count)); },
      EIO);
}

void OutputQueue::clear() {
  pieces_.clear();
  pieces_.shrink_to_fit();
  tail_.clear();
  giveBackCapacity(tail_, kKeepCapacity);
  size_ = 0;
}

}  // namespace io
