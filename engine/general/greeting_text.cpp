/*
 * Writes greetings as text, with one function for the form itself and two that call it at
 * precedence 0.
 */
#include "engine/general/greeting_text.h"

#include <variant>

#include "model/literal.h"

namespace engine {

void showsGreeting(std::string& out, int prec, const Greeting& g) {
  if (std::holds_alternative<Player>(g)) {
    out += "Player";
  } else if (std::holds_alternative<Observer>(g)) {
    out += "Observer";
  } else {
    // The one alternative with fields, hence the one that can need parentheses; `opened` carries
    // that choice to closeParen, so the two match.
    const auto& s = std::get<StartAt>(g);
    const bool opened = model::openParen(out, prec);
    out += "StartAt ";
    model::showsInt(out, 11, s.x);
    out += ' ';
    model::showsInt(out, 11, s.y);
    model::closeParen(out, opened);
  }
}

std::string showGreeting(const Greeting& g) {
  std::string out;
  showsGreeting(out, 0, g);
  return out;
}

void showsGreetingList(std::string& out, const std::vector<Greeting>& gs) {
  model::showsList(out, gs, [](std::string& o, const Greeting& g) { showsGreeting(o, 0, g); });
}

}  // namespace engine
