#include "engine/command.h"

#include <algorithm>
#include <chrono>

#include "io/io_error.h"
#include "io/text_stream.h"
#include "model/literal.h"

namespace engine {

namespace {

void showsIds(std::string& out, const std::vector<std::int32_t>& ids) {
  model::showsList(out, ids, [](std::string& o, std::int32_t id) { model::showsInt(o, 0, id); });
}

}  // namespace

ReplyResult getCommand(std::optional<std::int32_t> timeout, Robot& robot) {
  return connectionBroke([&]() -> ReplyResult {
    // A dead robot's stream is closed: there is no reply to wait for.
    if (robot.handle->isClosed()) return std::string("<connection broke?>");
    io::LineResult read;
    if (timeout) {
      // A negative time-out fails in the wait, like a broken connection.
      if (!robot.handle->waitForInput(*timeout)) return std::string("Timed out");
      // Read the rest of the line under a further time-out: one client that
      // stops in mid-line must not hold the whole game.
      read = robot.handle->readLine(io::Clock::now() + std::chrono::milliseconds(*timeout));
    } else {
      read = robot.handle->readLine();
    }
    switch (read.status) {
      case io::LineStatus::Ok: break;
      case io::LineStatus::TimedOut: return std::string("Timed out");
      case io::LineStatus::TooLong: return std::string("<line too long>");
    }
    if (auto reply = readReply(read.line)) return std::move(*reply);
    return std::move(read.line);
  });
}

namespace {

// The words of a line one at a time, so that reading a reply keeps no list
// of them.
class WordCursor {
 public:
  explicit WordCursor(std::string_view line) : line_(line) {}

  std::optional<std::string_view> operator()() {
    const std::size_t n = line_.size();
    while (i_ < n && model::isSpaceChar(static_cast<unsigned char>(line_[i_]))) ++i_;
    const std::size_t start = i_;
    while (i_ < n && !model::isSpaceChar(static_cast<unsigned char>(line_[i_]))) ++i_;
    if (i_ == start) return std::nullopt;
    return line_.substr(start, i_ - start);
  }

 private:
  std::string_view line_;
  std::size_t i_ = 0;
};

// The words of a list, one at a time.
auto listedWords(const std::vector<std::string_view>& words, std::size_t from = 0) {
  return [&words, i = from]() mutable -> std::optional<std::string_view> {
    if (i >= words.size()) return std::nullopt;
    return words[i++];
  };
}

// Every remaining word as an identifier; none when one does not read.
template <class NextWord>
std::optional<std::vector<std::int32_t>> idsOfWords(NextWord next) {
  std::vector<std::int32_t> ids;
  while (std::optional<std::string_view> w = next()) {
    auto id = model::readFirst(model::intReader, *w);
    if (!id) return std::nullopt;
    ids.push_back(*id);
  }
  return ids;
}

// The bid word. Plain decimal digits short enough for a machine word, what
// nearly every reply sends, are read directly; any other form goes through
// the literal reader, which gives the same value for plain digits.
std::optional<mpz_class> readBid(std::string_view word) {
  constexpr std::size_t kMachineDigits = 18;  // below 10^18 < 2^63
  const bool plain = !word.empty() && word.size() <= kMachineDigits &&
                     std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!plain) return model::readFirst(model::integerReader, word);
  unsigned long value = 0;
  for (char c : word) value = value * 10 + static_cast<unsigned long>(c - '0');
  return mpz_class(value);
}

// The direction word: a single letter, what every mover sends, directly;
// any other form through the literal reader.
std::optional<model::Dir> readDirWord(std::string_view word) {
  if (word.size() == 1) {
    switch (word[0]) {
      case 'N': return model::Dir::N;
      case 'E': return model::Dir::E;
      case 'S': return model::Dir::S;
      case 'W': return model::Dir::W;
      default: break;
    }
  }
  return model::readFirst(model::dirReader, word);
}

template <class NextWord>
std::optional<Reply> replyOfWords(NextWord next) {
  const std::optional<std::string_view> first = next();
  const std::optional<std::string_view> verb = next();
  if (!verb) return std::nullopt;
  auto bid = readBid(*first);
  if (!bid) return std::nullopt;
  if (*verb == "Move") {
    const std::optional<std::string_view> dirWord = next();
    if (!dirWord) return std::nullopt;
    auto dir = readDirWord(*dirWord);
    if (!dir) return std::nullopt;
    return Reply{std::move(*bid), Move{*dir}};
  }
  if (*verb != "Pick" && *verb != "Drop") return std::nullopt;
  auto ids = idsOfWords(next);
  if (!ids) return std::nullopt;
  if (*verb == "Pick") return Reply{std::move(*bid), Pick{std::move(*ids)}};
  return Reply{std::move(*bid), Drop{std::move(*ids)}};
}

}  // namespace

std::optional<Reply> readReply(std::string_view line) { return replyOfWords(WordCursor(line)); }

std::optional<Reply> parseCommand(const std::vector<std::string_view>& words) {
  return replyOfWords(listedWords(words));
}

std::optional<std::vector<std::int32_t>> readIds(const std::vector<std::string_view>& words) {
  return idsOfWords(listedWords(words));
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  WordCursor next(line);
  while (std::optional<std::string_view> w = next()) words.push_back(*w);
  return words;
}

void showsCommand(std::string& out, int prec, const Command& c) {
  const bool opened = model::openParen(out, prec);
  if (const auto* m = std::get_if<Move>(&c)) {
    out += "Move ";
    model::showsDir(out, m->dir);
  } else if (const auto* p = std::get_if<Pick>(&c)) {
    out += "Pick ";
    showsIds(out, p->ids);
  } else {
    out += "Drop ";
    showsIds(out, std::get<Drop>(c).ids);
  }
  model::closeParen(out, opened);
}

}  // namespace engine
