// The background drainer: connections that were closed while output was
// still kept for them. One thread sends what their sockets take as they
// drain, closes each connection once all its output is sent, and releases
// one whose output has not moved for its stall limit (the reader is gone or
// stopped reading: it costs a descriptor for that long, and no time of the
// game that closed it).
//
// One process-wide drainer; its thread starts with prepare() or the first
// connection it adopts and lives as long as the process. Every operation may
// be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "io/fd.h"
#include "io/output_queue.h"

namespace io {

class Drainer {
 public:
  using Clock = std::chrono::steady_clock;

  static Drainer& instance();

  // Starts the thread now, while descriptors and threads are to spare (a
  // server calls it at start-up); adopt() starts it otherwise.
  void prepare();

  Drainer(const Drainer&) = delete;
  Drainer& operator=(const Drainer&) = delete;

  // Takes over a non-blocking socket and the output still to go to it. The
  // output counts as stalled since `lastProgress`; after `stallLimit`
  // without progress the socket is closed with the rest unsent. When the
  // thread cannot be started the socket is closed at once.
  void adopt(Fd socket, OutputQueue output, std::chrono::milliseconds stallLimit,
             Clock::time_point lastProgress);
  // Waits until every adopted connection is closed, drained or released.
  // Each one ends by itself under its stall limit, so the wait is bounded
  // as long as no new connection is adopted.
  void waitIdle();
  // Connections adopted and not yet closed.
  std::size_t pending() const;

 private:
  struct Entry {
    Fd socket;
    OutputQueue output;
    std::chrono::milliseconds stallLimit;
    Clock::time_point lastProgress;
  };

  Drainer();
  bool start();  // with mutex_ held; false when no thread could be started
  void run();
  void wake();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<Entry> incoming_;  // adopted, not yet taken by the thread
  std::size_t pending_ = 0;
  bool started_ = false;
  Fd wakeRead_;
  Fd wakeWrite_;
};

}  // namespace io
