/*
 * Turns robot events into two text forms and parses the fuller one back. Both writers dispatch on
 * the variant through std::visit and append to the caller's buffer: the short token leaves out
 * some alternatives and merges others, so only the full text can be read back. Reading goes from
 * an entry point through readParens, which strips outer parentheses, to a core that picks the
 * alternative by its leading word and then reads the fields in written order. A new alternative
 * needs a branch in both the full writer and the reading core.
 */
#include "model/event.h"

namespace model {
namespace {

// Inherits the call operator of each lambda; the using declaration puts them in one overload set,
// so std::visit can choose by the alternative's type.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Token numbers are written plainly, never in parentheses.
void tokenNumber(std::string& out, const char* tag, std::int32_t n) {
  out += tag;
  showsInt(out, 0, n);
}

// "Name field" for the alternatives whose one field is an identifier.
void showsIdEvent(std::string& out, int prec, const char* name, std::int32_t id) {
  const bool opened = openParen(out, prec);
  out += name;
  out += ' ';
  // Precedence 11 puts a negative id in its own parentheses, whatever the outer prec: -3 at prec
  // 11 gives "(Picked (-3))".
  showsInt(out, 11, id);
  closeParen(out, opened);
}

}  // namespace

void renderEventTo(std::string& out, const Event& e) {
  // The generic lambda catches the alternatives not named here, which append nothing; an exact
  // match wins over it. A new alternative would therefore be silent in this form. Dropped and
  // Delivered give the same token.
  std::visit(Overloaded{
                 [&](const Moved& m) { showsDir(out, m.dir); },
                 [&](const Picked& m) { tokenNumber(out, "P ", m.id); },
                 [&](const Dropped& m) { tokenNumber(out, "D ", m.id); },
                 [&](const Delivered& m) { tokenNumber(out, "D ", m.id); },
                 [&](const Spawned& m) {
                   tokenNumber(out, "X ", m.pos.x);
                   tokenNumber(out, " Y ", m.pos.y);
                 },
                 [](const auto&) {},
             },
             e);
}

std::string renderEvent(const Event& e) {
  std::string out;
  renderEventTo(out, e);
  return out;
}

std::string renderDelivered(std::int32_t id) { return renderEvent(Delivered{id}); }

void showsEvent(std::string& out, int prec, const Event& e) {
  // With no generic lambda here, an alternative without a branch fails to compile.
  std::visit(Overloaded{
                 [&](const Moved& m) {
                   const bool opened = openParen(out, prec);
                   out += "Moved ";
                   showsDir(out, m.dir);
                   closeParen(out, opened);
                 },
                 [&](const Picked& m) { showsIdEvent(out, prec, "Picked", m.id); },
                 [&](const Dropped& m) { showsIdEvent(out, prec, "Dropped", m.id); },
                 [&](const Delivered& m) { showsIdEvent(out, prec, "Delivered", m.id); },
                 [&](const Spawned& m) {
                   const bool opened = openParen(out, prec);
                   out += "Spawned ";
                   showsPosition(out, m.pos);
                   closeParen(out, opened);
                 },
                 [&](const BadPick& m) { showsIdEvent(out, prec, "BadPick", m.id); },
                 [&](const BadDrop& m) { showsIdEvent(out, prec, "BadDrop", m.id); },
                 [&](const WasPushed&) { out += "WasPushed"; },
                 [&](const BadPush&) { out += "BadPush"; },
                 [&](const GoodPush&) { out += "GoodPush"; },
                 [&](const Died& m) {
                   const bool opened = openParen(out, prec);
                   out += "Died ";
                   showsText(out, m.reason);
                   out += ' ';
                   showsInteger(out, 11, m.score);
                   out += ' ';
                   showsInteger(out, 11, m.money);
                   closeParen(out, opened);
                 },
             },
             e);
}

std::string showEvent(const Event& e) {
  std::string out;
  showsEvent(out, 0, e);
  return out;
}

void showEvents(std::string& out, const std::vector<Event>& events) {
  showsList(out, events, [](std::string& o, const Event& e) { showsEvent(o, 0, e); });
}

void showsPosition(std::string& out, std::int32_t x, std::int32_t y) {
  showsPosition(out, Position{x, y});
}

namespace {

// The fields of one constructor form, read at precedence 11, after its name.
template <class T, class Reader>
std::optional<Event> readField(Parser& p, Reader reader) {
  // The caller has already consumed the constructor name. On failure the parser stays wherever the
  // field reader stopped.
  auto field = reader(p, 11);
  if (!field) return std::nullopt;
  return Event(T{std::move(*field)});
}

std::optional<Event> readEventCore(Parser& p, int prec) {
  const Token& t = p.peek();
  if (t.kind != TokenKind::Word) return std::nullopt;
  // Views the parser's text, not the token position, so it can still be compared after advance().
  const std::string_view name = t.text;
  // Alternatives without fields read at every precedence.
  if (name == "WasPushed" || name == "BadPush" || name == "GoodPush") {
    p.advance();
    if (name == "WasPushed") return WasPushed{};
    if (name == "BadPush") return BadPush{};
    return GoodPush{};
  }
  // Parentheses reset prec to 0 before this core runs, so at precedence 11 "(Picked 3)" passes
  // while a bare "Picked 3" stops here.
  if (prec > 10) return std::nullopt;
  if (name == "Moved") {
    p.advance();
    return readField<Moved>(p, dirReader);
  }
  if (name == "Picked") {
    p.advance();
    // intReader ignores its precedence, so "Picked -3" reads as well as "Picked (-3)". Ids wrap
    // modulo 2^32: 4294967297 reads as 1.
    return readField<Picked>(p, intReader);
  }
  if (name == "Dropped") {
    p.advance();
    return readField<Dropped>(p, intReader);
  }
  if (name == "Delivered") {
    p.advance();
    return readField<Delivered>(p, intReader);
  }
  if (name == "Spawned") {
    p.advance();
    return readField<Spawned>(p, positionReader);
  }
  if (name == "BadPick") {
    p.advance();
    return readField<BadPick>(p, intReader);
  }
  if (name == "BadDrop") {
    p.advance();
    return readField<BadDrop>(p, intReader);
  }
  if (name == "Died") {
    p.advance();
    // Each read consumes tokens, so the order must match the one showsEvent writes. Score and
    // money are unbounded, but an exponent above kMaxUnboundedExponent makes the whole event
    // unreadable.
    auto reason = readText(p, 11);
    if (!reason) return std::nullopt;
    auto score = readInteger(p, 11);
    if (!score) return std::nullopt;
    auto money = readInteger(p, 11);
    if (!money) return std::nullopt;
    return Died{std::move(*reason), std::move(*score), std::move(*money)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Event> parseEvent(Parser& p, int prec) { return readParens(p, prec, readEventCore); }

std::optional<std::pair<Event, std::string_view>> readEvent(int prec, std::string_view text) {
  // The returned view points into the caller's text and keeps leading white space: "Picked 3 x"
  // gives Picked{3} and " x".
  return readsPrec(eventReader, prec, text);
}

std::optional<std::pair<std::vector<Event>, std::string_view>> readEvents(std::string_view text) {
  // One unreadable element fails the whole list; "[]" gives an empty vector, not a missing value.
  return readsPrec([](Parser& p, int prec) { return readList(p, prec, eventReader); }, 0, text);
}

}  // namespace model
