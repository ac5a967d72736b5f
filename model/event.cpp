/*
 * Writes events as text in two forms, both appended to the caller's string. renderEventTo gives
 * the short token form, in which some events have no text; showsEvent gives the literal form with
 * name and fields, and showEvents applies it to a list. Both forms pick the branch by the event's
 * alternative through std::visit.
 */
#include "model/event.h"

#include "model/literal.h"

namespace model {
namespace {

// Merges several lambdas into one visitor: the using declaration brings all their call operators
// into one overload set, and the deduction guide below lets the lambda types be inferred.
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
  // The result of openParen must be handed to closeParen, so that a parenthesis is closed exactly
  // when one was opened.
  const bool opened = openParen(out, prec);
  out += name;
  out += ' ';
  showsInt(out, 11, id);
  closeParen(out, opened);
}

}  // namespace

// Dropped and Delivered both give "D " and the id, so the token text cannot tell them apart. The
// generic last lambda catches the other alternatives and appends nothing; a new event type would
// silently land there too.
void renderEventTo(std::string& out, const Event& e) {
  std::visit(Overloaded{
                 [&](const Moved& m) { showsDir(out, m.dir); },
                 [&](const Picked& m) { tokenNumber(out, "P ", m.id); },
                 [&](const Dropped& m) { tokenNumber(out, "D ", m.id); },
                 [&](const Delivered& m) { tokenNumber(out, "D ", m.id); },
                 [&](const Spawned& m) {
                   tokenNumber(out, "X ", m.pos.x);
                   // The leading space separates the two tokens: a spawn at (3,4) gives "X 3 Y 4".
                   tokenNumber(out, " Y ", m.pos.y);
                 },
                 [](const auto&) {},
             },
             e);
}

// There is no catch-all here, so a new alternative fails to compile until it gets a branch. Names
// without fields ignore prec, having nothing to group.
void showsEvent(std::string& out, int prec, const Event& e) {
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
                   // Takes no precedence, because a position brings its own parentheses: "Spawned
                   // (3,4)".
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
                   showsText(out, m.reason());
                   out += ' ';
                   showsInteger(out, 11, m.score());
                   out += ' ';
                   showsInteger(out, 11, m.money());
                   closeParen(out, opened);
                 },
             },
             e);
}

void showEvents(std::string& out, const std::vector<Event>& events) {
  showsList(out, events, [](std::string& o, const Event& e) { showsEvent(o, 0, e); });
}

}  // namespace model
