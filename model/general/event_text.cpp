#include "model/general/event_text.h"

#include <utility>

namespace model {

std::string renderEvent(const Event& e) {
  std::string out;
  renderEventTo(out, e);
  return out;
}

std::string renderDelivered(std::int32_t id) { return renderEvent(Delivered{id}); }

std::string showEvent(const Event& e) {
  std::string out;
  showsEvent(out, 0, e);
  return out;
}

void showsPosition(std::string& out, std::int32_t x, std::int32_t y) {
  showsPosition(out, Position{x, y});
}

namespace {

// The fields of one constructor form, read at precedence 11, after its name.
template <class T, class Reader>
std::optional<Event> readField(Parser& p, Reader reader) {
  auto field = reader(p, 11);
  if (!field) return std::nullopt;
  return Event(T{std::move(*field)});
}

std::optional<Event> readEventCore(Parser& p, int prec) {
  const Token& t = p.peek();
  if (t.kind != TokenKind::Word) return std::nullopt;
  const std::string_view name = t.text;
  // Alternatives without fields read at every precedence.
  if (name == "WasPushed" || name == "BadPush" || name == "GoodPush") {
    p.advance();
    if (name == "WasPushed") return WasPushed{};
    if (name == "BadPush") return BadPush{};
    return GoodPush{};
  }
  if (prec > 10) return std::nullopt;
  if (name == "Moved") {
    p.advance();
    return readField<Moved>(p, dirReader);
  }
  if (name == "Picked") {
    p.advance();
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
  return readsPrec(eventReader, prec, text);
}

std::optional<std::pair<std::vector<Event>, std::string_view>> readEvents(std::string_view text) {
  return readsPrec([](Parser& p, int prec) { return readList(p, prec, eventReader); }, 0, text);
}

}  // namespace model
