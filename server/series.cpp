#include "server/series.h"

#include <fcntl.h>
#include <locale.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "engine/game.h"
#include "io/fd.h"
#include "io/io_error.h"
#include "io/shortage.h"
#include "io/std_streams.h"
#include "io/text_stream.h"
#include "model/util.h"
#include "server/admission.h"

namespace server {

namespace {

// The names of days and months must not follow the user's locale.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// Stalled clients may hold every descriptor for a while: the next game
// waits for one rather than the whole series ending.
std::shared_ptr<io::TextStream> createLogFile(const std::string& name) {
  io::ShortageBackoff backoff;
  for (;;) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_shared<io::TextStream>(io::Fd(fd), io::Buffering::Line);
    if (errno == EINTR) continue;
    if (!io::isResourceShortage(errno)) {
      throw io::IoError("cannot create the log file " + name + ": " + std::strerror(errno));
    }
    backoff.pause();
  }
}

}  // namespace

std::string gameLogName(const std::tm& localTime, std::uint16_t port, const mpz_class& k) {
  char when[128];
  std::size_t length =
      strftime_l(when, sizeof when, "%a %b %e %H:%M:%S %Z %Y", &localTime, cLocale());
  return model::underscoreSpaces("game_" + std::string(when, length) + "_" + std::to_string(port) +
                                 "_" + k.get_str() + ".log");
}

void gameSeries(std::int32_t n, JoinChannel& channel, const model::Config& config) {
  std::shared_ptr<io::TextStream> out = io::standardOutput();
  tzset();
  GameNumbers numbers;
  for (;;) {
    mpz_class k = numbers.next();
    out->write(std::string(model::commentMark) + "ready for game " + k.get_str() + " (" +
               std::to_string(n) + " players)");
    out->put('\n');
    // Standard output keeps the platform's buffering in this mode; a ready
    // line that stays in a pipe's buffer would tell the organisers nothing.
    out->flush();

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto log = createLogFile(gameLogName(local, config.port, k));

    std::shared_ptr<engine::Game> game = gatherAndStart(
        n, channel, log, config.map, config.packs, config.verbosity, config.timeout);
    io::startDetachedThread([game, k] {
      try {
        runGame(*game);
      } catch (const std::exception& e) {
        io::reportError("game " + k.get_str() + " ended by a failure: " + e.what());
      }
    });
  }
}

}  // namespace server
