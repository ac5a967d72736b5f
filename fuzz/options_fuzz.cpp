// The option arguments: the readers of -i, -j, -r and the numbers on any
// bytes, each value written back reading as the same value; and the whole
// command line (the input split at NUL bytes) parsed and applied.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "model/board.h"
#include "server/options.h"

namespace {

std::string showPositions(const std::vector<model::Position>& ps) {
  std::string out;
  model::showsList(out, ps, [](std::string& o, model::Position p) { model::showsPosition(o, p); });
  return out;
}

void checkArgument(std::string_view text) {
  if (auto n = server::readIntArgument(text)) {
    CHECK(server::readIntArgument(std::to_string(*n)) == n);
  }
  if (auto n = server::readIntegerArgument(text)) {
    CHECK(server::readIntegerArgument(n->get_str()) == n);
  }
  if (auto p = server::readPosArgument(text)) {
    CHECK(server::readPosArgument(model::showPosition(*p)) == p);
  }
  if (auto ps = server::readPosListArgument(text)) {
    CHECK(server::readPosListArgument(showPositions(*ps)) == ps);
  }
  model::OptionsConfig config = server::defaultConfig();
  server::addRobot(config, text);
  if (const auto* robots = std::get_if<model::Robots>(&config.mode)) {
    CHECK(robots->specs.size() == 1);
    CHECK(robots->specs[0].command.find(':') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  checkArgument(text);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\0', start)) != std::string_view::npos; start = at + 1) {
    args.emplace_back(text.substr(start, at - start));
  }
  args.emplace_back(text.substr(start));
  if (auto uses = server::parseOptions(args)) server::applyOptions(*uses);
  return 0;
}
