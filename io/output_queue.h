// The output a socket has not taken yet: a sequence of pieces, each a
// reference to a shared immutable chunk (a line built once for many
// connections) or a chunk of this connection's own text. A line shared by a
// thousand connections is held once; each queue keeps a reference and an
// offset into it.
//
// A queue belongs to one thread at a time; nothing here locks. Chunks are
// immutable, so queues in different threads may refer to one chunk.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

struct iovec;

namespace io {

// An immutable text that several queues may hold at once.
using SharedText = std::shared_ptr<const std::string>;

inline SharedText shareText(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

enum class SendStatus {
  Drained,  // the queue is empty
  Blocked,  // the socket takes no more now; the rest stays queued
  Failed,   // the socket failed (error holds errno); the queue is unchanged past what was sent
};

struct SendOutcome {
  SendStatus status = SendStatus::Drained;
  std::size_t sent = 0;  // bytes handed to the kernel by this call
  int error = 0;
};

class OutputQueue {
 public:
  OutputQueue() = default;
  OutputQueue(OutputQueue&&) noexcept = default;
  OutputQueue& operator=(OutputQueue&&) noexcept = default;
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Own text, copied behind everything queued.
  void append(std::string_view text);
  void append(char c);
  // A reference to a shared chunk, behind everything queued; a short chunk
  // is copied instead, since a reference would cost more than its bytes. An
  // empty chunk is dropped.
  void append(SharedText chunk);

  // Bytes queued, shared chunks counted at their unsent length.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes of own text not yet sealed into a piece (the part a buffering
  // threshold looks at: referenced chunks cost a connection no memory).
  std::size_t ownBytes() const { return tail_.size(); }

  // Sends as much as the socket takes now, without waiting, in as few
  // system calls as it allows (one sendmsg of all pieces when it takes
  // everything). Never raises SIGPIPE.
  SendOutcome sendTo(int fd);
  // Writes everything with write(2) to a descriptor that is not a socket;
  // stops at the first error or at EAGAIN, like sendTo.
  SendOutcome writeTo(int fd);

  // Drops everything and gives memory back.
  void clear();

 private:
  struct Piece {
    SharedText chunk;
    std::size_t offset = 0;
  };
  void sealTail();
  void consume(std::size_t n);
  // Fills up to `max` entries with the queued bytes in order; the own text
  // comes last and only when every piece fits.
  std::size_t gather(struct iovec* iov, std::size_t max) const;
  template <class Call>
  SendOutcome drainWith(Call&& call, int failureWithoutErrno);

  std::deque<Piece> pieces_;
  // Own text behind the last piece; sealed into a piece when a shared chunk
  // follows it or when a send leaves part of it behind.
  std::string tail_;
  std::size_t size_ = 0;
};

}  // namespace io
