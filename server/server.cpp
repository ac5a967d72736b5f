#include "server/server.h"

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "io/drainer.h"
#include "io/fd.h"
#include "io/socket.h"
#include "server/admission.h"
#include "server/continuous.h"
#include "server/listener.h"
#include "server/robot_mode.h"
#include "server/series.h"

namespace server {

void runServer(const model::Config& config) {
  // The robot mode hands out the robots' own identifiers and start squares;
  // start squares given on the command line do not count there.
  StartSquares starts(config.inits.begin(), config.inits.end());
  IdentifierSupply supply = IdentifierSupply::counting();
  std::vector<std::string> commands;
  const auto* robots = std::get_if<model::Robots>(&config.mode);
  if (robots) {
    std::vector<std::int32_t> uids;
    starts.clear();
    for (const auto& spec : robots->specs) {
      uids.push_back(spec.uid);
      starts.push_back(spec.start);
      commands.push_back(spec.command);
    }
    supply = IdentifierSupply::listed(std::move(uids));
  }

  // Connections closed with output still kept drain in the background; its
  // thread starts before clients can use up descriptors or threads.
  io::Drainer::instance().prepare();

  auto joins = std::make_shared<JoinChannel>();
  auto cell = std::make_shared<StartSquaresCell>();
  auto context = std::make_shared<GreetingContext>();
  context->cell = cell;
  context->joins = joins;
  context->fuel = config.fuel;
  context->capacity = config.capacity;
  context->init = config.init;
  context->bounds = {{1, 1}, {config.map.width(), config.map.height()}};
  if (robots) context->watchedSupply = supply.size();

  // Listen here, before the listener thread starts, so that a port in use
  // fails in this thread instead of leaving it waiting for the cell.
  io::Fd listening = io::listenTcp(config.port);
  std::thread(acceptLoop, std::move(listening), context, std::move(starts), std::move(supply))
      .detach();
  cell->put(cell->take());

  std::visit(
      [&](const auto& mode) {
        using Mode = std::decay_t<decltype(mode)>;
        if constexpr (std::is_same_v<Mode, model::Continuous>) {
          continuousGame(*joins, config);
        } else if constexpr (std::is_same_v<Mode, model::OneGame>) {
          oneGame(mode.players, *joins, config);
        } else if constexpr (std::is_same_v<Mode, model::GameSeries>) {
          gameSeries(mode.players, *joins, config);
        } else {
          robotGame(std::move(commands), joins, config);
        }
      },
      config.mode);
  // The game has ended (one-game and robot modes): let the last lines still
  // kept for slow readers (death lines, observers' last lines) drain before
  // the program ends. Each connection ends by itself under the stall limit.
  io::Drainer::instance().waitIdle();
}

}  // namespace server
