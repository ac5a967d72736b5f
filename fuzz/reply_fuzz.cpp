// The reply line: any bytes split into words and read to a bid and a command
// or to nothing, and a reply written back as a reply line ("BID Move D",
// "BID Pick ID ...", "BID Drop ID ...") reads as the same reply.
#include <string>

#include "engine/command.h"
#include "fuzz/fuzz_check.h"
#include "model/board.h"
#include "model/general/directions.h"

namespace {

std::string replyLine(const engine::Reply& reply) {
  std::string line = reply.bid.get_str();
  if (const auto* move = std::get_if<engine::Move>(&reply.command)) {
    line += " Move ";
    line += model::showDir(move->dir);
    return line;
  }
  const auto* pick = std::get_if<engine::Pick>(&reply.command);
  line += pick ? " Pick" : " Drop";
  for (std::int32_t id : pick ? pick->ids : std::get<engine::Drop>(reply.command).ids) {
    line += ' ';
    line += std::to_string(id);
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = engine::parseCommand(engine::splitWords(fuzz::asText(data, size)));
  if (!reply) return 0;
  const std::string line = replyLine(*reply);
  auto again = engine::parseCommand(engine::splitWords(line));
  CHECK_MSG(again && again->bid == reply->bid && again->command == reply->command,
            "a reply written back reads differently");
  return 0;
}
