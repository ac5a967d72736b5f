#include "server/startup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "io/check.h"
#include "io/fd.h"
#include "io/std_streams.h"
#include "model/board.h"
#include "model/package.h"
#include "server/options.h"
#include "server/server.h"

namespace server {

namespace {

// What a file of unknown size is read in at a time.
constexpr std::size_t kReadChunk = std::size_t(64) << 10;
// Pages read already are given back in batches of this size.
constexpr std::size_t kReleaseBytes = std::size_t(1) << 20;

// The whole text of a file that has been read, and a way to give back the
// memory of its start once a reader is past it. A regular file is mapped
// and read in place; another (a pipe, say) is read into a string.
class InputFile {
 public:
  // The file's text, or the reason it cannot be read.
  static std::variant<InputFile, std::string> open(const std::string& path);

  InputFile(InputFile&& other) noexcept
      : mapped_(std::exchange(other.mapped_, nullptr)),
        size_(other.size_),
        released_(other.released_),
        text_(std::move(other.text_)) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile() {
    if (mapped_ != nullptr) ::munmap(mapped_, size_);
  }

  std::string_view text() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_)
                              : std::string_view(text_);
  }

  // The text before `offset` will not be read again: its whole pages leave
  // the process's memory (reading them again would read the file).
  void release(std::size_t offset) {
    if (mapped_ == nullptr) return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = offset / page * page;
    if (end < released_ + kReleaseBytes) return;
    ::madvise(static_cast<char*>(mapped_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
  }

 private:
  InputFile(void* mapped, std::size_t size) : mapped_(mapped), size_(size) {}
  explicit InputFile(std::string text) : text_(std::move(text)) {}

  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
  std::string text_;
};

std::variant<InputFile, std::string> InputFile::open(const std::string& path) {
  io::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::generic_category().message(errno);
  struct stat info {};
  std::size_t room = kReadChunk;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped != MAP_FAILED) {
      ::madvise(mapped, size, MADV_SEQUENTIAL);
      return InputFile(mapped, size);
    }
    // Read into a string sized by the file: growing it by doubling would
    // hold up to three times the text for a moment.
    room = size + 1;  // + 1: the end shows at once
  }
  std::string text;
  std::size_t used = 0;
  for (;;) {
    if (text.size() == used) text.resize(used + room);
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      room = std::max(room, kReadChunk);
    } else if (n == 0) {
      text.resize(used);
      return InputFile(std::move(text));
    } else if (errno != EINTR) {
      return std::generic_category().message(errno);
    }
  }
}

StartupFailure unreadable(std::string_view what, const std::string& path,
                          const std::string& reason) {
  return {StartupFailure::Kind::Refused,
          "cannot read " + std::string(what) + " " + path + ": " + reason};
}

std::string boardSize(const model::Board& board) {
  return std::to_string(board.width()) + "x" + std::to_string(board.height());
}

// The first setting the server cannot run with on `board`, as the line that
// tells the user; none when all can be used.
std::optional<std::string> refusedSetting(const model::Config& config) {
  if (config.timeout && *config.timeout < 0) {
    return "invalid -t/--timeout " + std::to_string(*config.timeout) +
           ": a reply time-out cannot be negative";
  }
  const auto* series = std::get_if<model::GameSeries>(&config.mode);
  if (series && series->players <= 0) {
    return "invalid -n/--new " + std::to_string(series->players) +
           ": a game needs at least one player";
  }
  const model::Board& board = config.map;
  auto offBoard = [&](model::Position p) {
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
    // a literal + std::string&& (GCC bugs 105329, 105651).
    std::string text = " ";
    text += model::showPosition(p);
    text += ": the square is off the ";
    text += boardSize(board);
    text += " board";
    return text;
  };
  if (!board.contains(config.init)) return "invalid -i/--init" + offBoard(config.init);
  for (model::Position p : config.inits) {
    if (!board.contains(p)) return "invalid -j/--inits position" + offBoard(p);
  }
  if (const auto* robots = std::get_if<model::Robots>(&config.mode)) {
    for (const model::RobotSpec& spec : robots->specs) {
      if (!board.contains(spec.start)) {
        return "invalid -r/--robo start square of robot " + std::to_string(spec.uid) +
               offBoard(spec.start);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<model::OptionsConfig, StartupFailure> readCommandLine(
    const std::vector<std::string>& args) {
  auto uses = parseOptions(args);
  if (!uses) return StartupFailure{StartupFailure::Kind::Usage, {}};
  model::OptionsConfig config = applyOptions(*uses);
  if (!config.map || !config.packs) return StartupFailure{StartupFailure::Kind::Usage, {}};
  return config;
}

std::variant<model::Config, StartupFailure> loadConfig(const model::OptionsConfig& options) {
  const std::string& mapPath = options.map.value();
  const std::string& packsPath = options.packs.value();

  std::optional<model::Board> board;
  {
    // The map's text goes before the packages file is read.
    auto map = InputFile::open(mapPath);
    if (auto* reason = std::get_if<std::string>(&map)) return unreadable("map file", mapPath, *reason);
    board = model::parseMap(std::get<InputFile>(map).text());
  }
  if (!board) return StartupFailure{StartupFailure::Kind::InvalidInput, "Invalid map file"};

  std::optional<model::EntryList> entries;
  {
    auto packs = InputFile::open(packsPath);
    if (auto* reason = std::get_if<std::string>(&packs)) {
      return unreadable("packages file", packsPath, *reason);
    }
    // The text the reader is past leaves memory as it goes: at the end only
    // the packages are held, not the whole text beside them.
    InputFile& file = std::get<InputFile>(packs);
    entries = model::readPackLocations(file.text(),
                                       [&file](std::size_t read) { file.release(read); });
  }
  // A square off the board could never be reached; the file is wrong.
  if (!entries || std::any_of(entries->begin(), entries->end(),
                              [&](const model::Entry& e) { return !board->contains(e.first); })) {
    return StartupFailure{StartupFailure::Kind::InvalidInput, "Invalid pack file"};
  }

  model::Config config = options.withFiles(std::move(*board), std::move(*entries));
  if (auto refused = refusedSetting(config)) {
    return StartupFailure{StartupFailure::Kind::Refused, std::move(*refused)};
  }
  return config;
}

void failStartup(const StartupFailure& failure) {
  switch (failure.kind) {
    case StartupFailure::Kind::Usage:
      usageAndExit();
    case StartupFailure::Kind::InvalidInput:
      try {
        auto out = io::standardOutput();
        out->write(failure.message);
        out->write("\n");
        out->flush();
      } catch (const io::IoError& e) {
        io::reportError(e.what());
      }
      std::exit(1);
    case StartupFailure::Kind::Refused:
      io::reportError(failure.message);
      std::exit(1);
  }
  io::checkFailed(__FILE__, __LINE__, "failure.kind is one of the three kinds", "");
}

namespace {

// Every client holds a descriptor; a soft limit of 1024 would refuse
// connections long before a thousand bots have joined.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void runMain(int argc, char** argv) {
  // A write to a client that has gone must fail as an error, not end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto commandLine = readCommandLine(args);
  if (auto* failure = std::get_if<StartupFailure>(&commandLine)) failStartup(*failure);
  auto loaded = loadConfig(std::get<model::OptionsConfig>(commandLine));
  if (auto* failure = std::get_if<StartupFailure>(&loaded)) failStartup(*failure);

  // From here on other threads run and may still use the process's static
  // objects, so the process ends with _Exit, without running destructors.
  try {
    runServer(std::get<model::Config>(loaded));
    // Normally the game has closed its log on standard output already and
    // this does nothing; otherwise it flushes what is still buffered.
    io::standardOutput()->close();
  } catch (const std::exception& e) {
    io::reportError(e.what());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace server
