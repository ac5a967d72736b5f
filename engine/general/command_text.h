// Command and bid texts the server does not write, and the reader of the
// command's text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gmpxx.h>

#include "engine/bids.h"
#include "engine/command.h"
#include "model/literal.h"

namespace engine {

std::string showCommand(const Command& c);
void showsCommandList(std::string& out, const std::vector<Command>& cs);
// The literal-syntax reader of showsCommand's text.
std::optional<Command> parseCommandValue(model::Parser& p, int prec);

// (uid, bid, command) of an accepted bid.
std::tuple<std::int32_t, mpz_class, Command> bidLogEntry(const AcceptedBid& a);

}  // namespace engine
