/*
 * Reads a robot's reply line and turns it into a bid with a command, or into a string saying why
 * it can't be used. Commands also have a second text form, which showsCommand writes and
 * parseCommandValue reads back. The two syntaxes differ: a reply lists identifiers as bare words,
 * "5 Pick 1 2", while the text form has a bracketed list, "Pick [1,2]". Each therefore has its own
 * parser, and both produce the same Command variant.
 */
#include "engine/command.h"

#include <chrono>

#include "io/io_error.h"
#include "io/text_stream.h"

namespace engine {

namespace {

void showsIds(std::string& out, const std::vector<std::int32_t>& ids) {
  model::showsList(out, ids, [](std::string& o, std::int32_t id) { model::showsInt(o, 0, id); });
}

}  // namespace

ReplyResult getCommand(std::optional<std::int32_t> timeout, Robot& robot) {
  // The wait and both kinds of read run inside the handler, so an input/output failure in any of
  // them becomes a reply string and doesn't end the turn.
  return connectionBroke([&]() -> ReplyResult {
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
    // The words are views into read.line, so the line must stay untouched until parsing is over.
    // The reply owns its values and may outlive it.
    if (auto reply = parseCommand(splitWords(read.line))) return std::move(*reply);
    return std::move(read.line);
  });
}

std::optional<Reply> parseCommand(const std::vector<std::string_view>& words) {
  // Bid and verb are the least any command needs; the direction of a Move is checked separately.
  if (words.size() < 2) return std::nullopt;
  auto bid = model::readFirst(model::integerReader, words[0]);
  if (!bid) return std::nullopt;
  const std::string_view verb = words[1];
  if (verb == "Move") {
    if (words.size() < 3) return std::nullopt;
    auto dir = model::readFirst(model::dirReader, words[2]);
    if (!dir) return std::nullopt;
    return Reply{std::move(*bid), Move{*dir}};
  }
  if (verb != "Pick" && verb != "Drop") return std::nullopt;
  // With just two words the range is empty, so "5 Pick" is a valid reply with no identifiers, and
  // its bid counts like any other.
  auto ids = readIds(std::vector<std::string_view>(words.begin() + 2, words.end()));
  if (!ids) return std::nullopt;
  if (verb == "Pick") return Reply{std::move(*bid), Pick{std::move(*ids)}};
  return Reply{std::move(*bid), Drop{std::move(*ids)}};
}

std::optional<std::vector<std::int32_t>> readIds(const std::vector<std::string_view>& words) {
  std::vector<std::int32_t> ids;
  ids.reserve(words.size());
  for (std::string_view w : words) {
    auto id = model::readFirst(model::intReader, w);
    // One unreadable word rejects the whole list, so a command never runs with part of its
    // identifiers.
    if (!id) return std::nullopt;
    ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && model::isSpaceChar(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < n && !model::isSpaceChar(static_cast<unsigned char>(line[i]))) ++i;
    // After trailing white space the scan stops with start equal to n; this test keeps an empty
    // word out of the result.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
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

std::string showCommand(const Command& c) {
  std::string out;
  showsCommand(out, 0, c);
  return out;
}

void showsCommandList(std::string& out, const std::vector<Command>& cs) {
  model::showsList(out, cs, [](std::string& o, const Command& c) { showsCommand(o, 0, c); });
}

std::optional<Command> parseCommandValue(model::Parser& p, int prec) {
  return model::readParens(p, prec, [](model::Parser& q, int pr) -> std::optional<Command> {
    // Every alternative has a field: none reads as a field itself.
    if (pr > 10) return std::nullopt;
    if (q.takeWord("Move")) {
      // The argument is read at precedence 11, one above the limit tested above, as befits a
      // constructor's field.
      auto d = model::parseDir(q, 11);
      if (!d) return std::nullopt;
      return Move{*d};
    }
    // Both verbs are only looked at here, so one advance() consumes whichever matched, and a
    // mismatch leaves the word in place.
    const bool pick = q.atWord("Pick");
    if (!pick && !q.atWord("Drop")) return std::nullopt;
    q.advance();
    auto ids = model::readList(q, 11, model::intReader);
    if (!ids) return std::nullopt;
    if (pick) return Pick{std::move(*ids)};
    return Drop{std::move(*ids)};
  });
}

}  // namespace engine
