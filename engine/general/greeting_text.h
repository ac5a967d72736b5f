// The text form of greetings, which the server reads but never writes.
#pragma once

#include <string>
#include <vector>

#include "engine/participant.h"

namespace engine {

// "Player", "Observer", "StartAt x y" (in parentheses when prec > 10).
void showsGreeting(std::string& out, int prec, const Greeting& g);
std::string showGreeting(const Greeting& g);
// "[" greetings at precedence 0 "," ... "]", "[]" when empty.
void showsGreetingList(std::string& out, const std::vector<Greeting>& gs);

}  // namespace engine
