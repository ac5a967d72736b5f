#include "server/listener.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "engine/connection.h"
#include "engine/robot.h"
#include "io/io_error.h"
#include "io/shortage.h"
#include "io/socket.h"
#include "io/std_streams.h"
#include "model/config.h"

namespace server {

namespace {

constexpr int kGreetingWaitMs = 2000;
// Once its first input has come, the rest of the greeting line must follow
// within this time and this length: a greeting is a few words, and one that
// stalls holds a thread and a descriptor of the server.
constexpr std::chrono::seconds kGreetingLineTime{10};
constexpr std::size_t kMaxGreetingBytes = std::size_t(64) << 10;
constexpr std::int32_t kLargestIdentifier = std::numeric_limits<std::int32_t>::max();

// The settings newRobot reads, without a copy of the board per greeting.
using RobotSeed = model::BasicConfig<std::monostate, std::monostate>;

engine::RobotPtr makeRobot(const GreetingContext& context, model::Position start,
                           std::int32_t uid, std::shared_ptr<io::TextStream> stream) {
  RobotSeed seed;
  seed.fuel = context.fuel;
  seed.capacity = context.capacity;
  seed.init = start;
  return engine::newRobot(seed, uid, std::move(stream));
}

// The next start square of a "Player" greeting. Nothing between the take and
// the put can fail, so the cell is never left empty.
model::Position takeStartSquare(GreetingContext& context) {
  StartSquares squares = context.cell->take();
  model::Position start = context.init;
  if (!squares.empty()) {
    start = squares.front();
    squares.pop_front();
  }
  context.cell->put(std::move(squares));
  return start;
}

bool onBoard(const BoardBounds& b, std::int32_t x, std::int32_t y) {
  if (x < b.low.x || x > b.high.x) return false;
  return y >= b.low.y && y <= b.high.y;
}

// Reads the greeting and hands the participant to the join channel. Returns
// false when the connection is to be closed without a reply. Input/output
// failures propagate to the caller, which closes the connection.
bool greet(GreetingContext& context, const std::shared_ptr<io::TextStream>& stream,
           std::int32_t uid) {
  if (!stream->waitForInput(kGreetingWaitMs)) return false;
  io::LineResult first = stream->readLine(io::Clock::now() + kGreetingLineTime, kMaxGreetingBytes);
  if (first.status != io::LineStatus::Ok) return false;
  std::optional<engine::Greeting> greeting = engine::readGreeting(first.line);
  if (!greeting) return false;

  if (std::holds_alternative<engine::Player>(*greeting)) {
    model::Position start = takeStartSquare(context);
    context.joins->write(engine::PlayerJoined{makeRobot(context, start, uid, stream)});
  } else if (std::holds_alternative<engine::Observer>(*greeting)) {
    context.joins->write(engine::ObserverJoined{engine::newConnection(stream)});
  } else {
    const auto& at = std::get<engine::StartAt>(*greeting);
    if (!onBoard(context.bounds, at.x, at.y)) return false;
    context.joins->write(engine::PlayerJoined{makeRobot(context, {at.x, at.y}, uid, stream)});
  }
  return true;
}

void greetingEnded(GreetingContext& context, bool madeParticipant) {
  // Count the participant before the end, so that whoever sees the last end
  // also sees every participant.
  if (madeParticipant) ++context.participantsMade;
  std::uint64_t ended = ++context.greetingsEnded;
  if (!context.watchedSupply || ended != *context.watchedSupply) return;
  std::uint64_t made = context.participantsMade.load();
  if (made >= ended) return;
  io::reportError("all " + std::to_string(ended) + " participant identifiers are used up but only " +
                  std::to_string(made) + " participants joined; the game cannot start");
  std::_Exit(1);
}

}  // namespace

IdentifierSupply IdentifierSupply::counting() { return IdentifierSupply(true, {}); }

IdentifierSupply IdentifierSupply::listed(std::vector<std::int32_t> ids) {
  return IdentifierSupply(false, std::move(ids));
}

std::optional<std::int32_t> IdentifierSupply::next() {
  if (taken_ >= size()) return std::nullopt;
  std::int32_t id = counting_ ? std::int32_t(taken_ + 1) : ids_[taken_];
  ++taken_;
  return id;
}

std::uint64_t IdentifierSupply::size() const {
  return counting_ ? std::uint64_t(kLargestIdentifier) : ids_.size();
}

void acceptLoop(io::Fd listening, std::shared_ptr<GreetingContext> context, StartSquares starts,
                IdentifierSupply supply) {
  context->cell->put(std::move(starts));
  while (std::optional<std::int32_t> uid = supply.next()) {
    io::Fd socket;
    try {
      socket = io::acceptConnection(listening);
    } catch (const io::IoError& e) {
      io::reportError(std::string("accepting a connection failed: ") + e.what());
      return;
    }
    try {
      // While the system is short of threads the next connections wait in
      // the listening queue, as they do while descriptors are short.
      io::startDetachedThread([socket = std::move(socket), uid = *uid, context]() mutable {
        serveHandshake(std::move(socket), uid, std::move(context));
      });
    } catch (const std::system_error& e) {
      // No thread for this greeting for another reason: the connection
      // closes with its descriptor and the listener goes on.
      io::reportError("no thread for connection " + std::to_string(*uid) + ": " + e.what());
      greetingEnded(*context, false);
    }
  }
}

void serveHandshake(io::Fd socket, std::int32_t uid, std::shared_ptr<GreetingContext> context) {
  bool made = false;
  try {
    std::shared_ptr<io::TextStream> stream;
    try {
      stream = std::make_shared<io::TextStream>(std::move(socket), io::Buffering::Block);
      made = greet(*context, stream, uid);
      if (!made) hCloseQuietly(*stream);
    } catch (const io::IoError&) {
      if (stream) hCloseQuietly(*stream);
    }
  } catch (const std::exception& e) {
    io::reportError(std::string("greeting of connection ") + std::to_string(uid) +
                    " failed: " + e.what());
  }
  greetingEnded(*context, made);
}

void hCloseQuietly(io::TextStream& stream) {
  try {
    stream.close();
  } catch (const io::IoError&) {
  }
}

}  // namespace server
