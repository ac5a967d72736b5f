// Shortages of descriptors, threads, processes or kernel memory. They pass
// as other clients' connections close, so the server waits them out instead
// of failing: a flood of idle connections must neither end the program nor
// shut out later clients for good. Any thread may use these.
#pragma once

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace io {

// EMFILE, ENFILE, ENOBUFS, ENOMEM and EAGAIN.
bool isResourceShortage(int err);

// The pauses between tries while a shortage lasts: 5 ms, then twice as long
// each time, up to 500 ms. One object for each thing being tried.
class ShortageBackoff {
 public:
  // Sleeps for the current pause and lengthens the next.
  void pause();

 private:
  std::chrono::milliseconds next_{5};
};

// Starts a detached thread that runs `body`, trying again after a pause
// while the system is short of threads or memory. Another failure to start
// the thread throws std::system_error; `body` is then destroyed unrun.
template <class F>
void startDetachedThread(F body) {
  // The body stays here until a thread has started with it, so a failed try
  // loses nothing it holds (a connection, say).
  auto owned = std::make_unique<F>(std::move(body));
  ShortageBackoff backoff;
  for (;;) {
    F* raw = owned.get();
    try {
      std::thread([raw] {
        std::unique_ptr<F> mine(raw);
        (*mine)();
      }).detach();
      owned.release();
      return;
    } catch (const std::system_error& e) {
      if (!isResourceShortage(e.code().value())) throw;
    }
    backoff.pause();
  }
}

}  // namespace io
