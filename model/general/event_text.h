// Event texts beyond the two the game sends: single tokens and full texts
// as strings, and the readers of the full text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/event.h"
#include "model/literal.h"

namespace model {

std::string renderEvent(const Event& e);
std::string renderDelivered(std::int32_t id);
std::string showEvent(const Event& e);
// "(x,y)".
void showsPosition(std::string& out, std::int32_t x, std::int32_t y);

// Readers of the full text and of the list form; they read back everything
// the writers above give. An alternative with fields reads only at
// precedence 10 or below unless it stands in parentheses; its fields read at
// precedence 11. The readings come with the text after the event or list.
std::optional<Event> parseEvent(Parser& p, int prec);
inline constexpr auto eventReader = [](Parser& p, int prec) { return parseEvent(p, prec); };
std::optional<std::pair<Event, std::string_view>> readEvent(int prec, std::string_view text);
std::optional<std::pair<std::vector<Event>, std::string_view>> readEvents(std::string_view text);

}  // namespace model
