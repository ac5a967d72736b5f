#include "io/drainer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

#include "io/check.h"

namespace io {

Drainer& Drainer::instance() {
  // Never destroyed: its thread may still run while the process exits.
  static Drainer* const drainer = new Drainer();
  return *drainer;
}

Drainer::Drainer() = default;

bool Drainer::start() {
  if (started_) return true;
  if (!wakeRead_.valid()) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wakeRead_ = Fd(fds[0]);
    wakeWrite_ = Fd(fds[1]);
  }
  try {
    std::thread([this] { run(); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  started_ = true;
  return true;
}

void Drainer::prepare() {
  std::lock_guard<std::mutex> lock(mutex_);
  start();
}

void Drainer::adopt(Fd socket, OutputQueue output, std::chrono::milliseconds stallLimit,
                    Clock::time_point lastProgress) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a thread (no descriptor or thread to spare at the moment) the
    // connection is released at once, the rest unsent, as if it had stalled.
    if (!start()) return;
    incoming_.push_back(Entry{std::move(socket), std::move(output), stallLimit, lastProgress});
    ++pending_;
  }
  wake();
}

void Drainer::wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost when this fails.
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_.get(), &byte, 1);
}

void Drainer::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return pending_ == 0; });
}

std::size_t Drainer::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

void Drainer::run() {
  std::vector<Entry> entries;
  std::vector<pollfd> fds;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (Entry& e : incoming_) entries.push_back(std::move(e));
      incoming_.clear();
    }
    auto now = Clock::now();
    auto nextDeadline = Clock::time_point::max();
    for (const Entry& e : entries) nextDeadline = std::min(nextDeadline, e.lastProgress + e.stallLimit);
    int timeoutMs = -1;
    if (nextDeadline != Clock::time_point::max()) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - now).count();
      timeoutMs = ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }

    fds.assign(1, pollfd{wakeRead_.get(), POLLIN, 0});
    for (const Entry& e : entries) fds.push_back(pollfd{e.socket.get(), POLLOUT, 0});
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0) {
      CHECK_MSG(errno == EINTR || errno == ENOMEM, "poll failed in the drainer");
      continue;
    }
    if (fds[0].revents != 0) {
      char buf[256];
      while (::read(wakeRead_.get(), buf, sizeof buf) > 0) {
      }
    }

    now = Clock::now();
    std::size_t finished = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Entry& e = entries[i];
      bool done = false;
      if (fds[i + 1].revents != 0) {
        SendOutcome out = e.output.sendTo(e.socket.get());
        if (out.sent > 0) e.lastProgress = now;
        done = out.status != SendStatus::Blocked;
      }
      // Released with its output unsent: the reader did not take a byte for
      // the whole stall limit.
      if (!done && now - e.lastProgress >= e.stallLimit) done = true;
      if (done) {
        ++finished;  // the descriptor closes as the entry goes
        continue;
      }
      if (kept != i) entries[kept] = std::move(e);
      ++kept;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    if (finished > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ -= finished;
      if (pending_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace io
