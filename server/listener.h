// The listener and the greetings: every accepted connection gets the next
// participant identifier and a thread of its own that reads its first line
// and turns it into a player or an observer on the join channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <gmpxx.h>

#include "engine/participant.h"
#include "io/fd.h"
#include "io/text_stream.h"
#include "model/board.h"
#include "model/channel.h"

namespace server {

// Greeting threads write participants; the game side reads them.
using JoinChannel = model::Channel<engine::Participant>;

// The start squares still to hand out to "Player" greetings, in order.
using StartSquares = std::deque<model::Position>;

// The cell of the start squares not yet handed out: all that greetings take
// from the configuration. The listener fills it once it listens; a "Player"
// greeting takes it, pops the first square and puts it back, so concurrent
// greetings receive one square each.
using StartSquaresCell = model::SyncCell<StartSquares>;

// The participant identifiers, consumed one per accepted connection.
class IdentifierSupply {
 public:
  // 1, 2, 3, ... up to 2147483647.
  static IdentifierSupply counting();
  // The given identifiers in their order (the scripted robots' own).
  static IdentifierSupply listed(std::vector<std::int32_t> ids);

  // The next identifier, or none once the supply is used up.
  std::optional<std::int32_t> next();
  // How many identifiers the supply holds in all.
  std::uint64_t size() const;

 private:
  IdentifierSupply(bool counting, std::vector<std::int32_t> ids)
      : counting_(counting), ids_(std::move(ids)) {}

  bool counting_;
  std::vector<std::int32_t> ids_;
  std::uint64_t taken_ = 0;
};

// The lowest and the highest square of the board, both inclusive.
struct BoardBounds {
  model::Position low;
  model::Position high;
};

// What the listener and all its greeting threads share. Created by
// runServer before the listener starts; every thread that uses it holds a
// reference, so it lives as long as the last of them.
struct GreetingContext {
  std::shared_ptr<StartSquaresCell> cell;  // the start squares not yet handed out
  std::shared_ptr<JoinChannel> joins;
  // The configuration's robot settings as the listener received them.
  mpz_class fuel;
  mpz_class capacity;
  model::Position init;
  BoardBounds bounds;

  // When set (the robot mode), the number of identifiers of a finite
  // supply: once every one of them has been used and all their greetings
  // have ended with fewer participants than that, no game can ever start,
  // and the last greeting to end stops the program with status 1.
  std::optional<std::uint64_t> watchedSupply;
  std::atomic<std::uint64_t> greetingsEnded{0};
  std::atomic<std::uint64_t> participantsMade{0};
};

// The body of the listener thread. `listening` is already listening (so a
// port in use fails in the caller, not here). Fills the start squares' cell
// with `starts`, then accepts one connection per identifier of `supply` and
// starts a detached greeting thread for each. Ends, closing the listening
// socket, when the supply is used up or accepting fails (reported on
// standard error).
void acceptLoop(io::Fd listening, std::shared_ptr<GreetingContext> context, StartSquares starts,
                IdentifierSupply supply);

// The body of one greeting thread: waits up to 2000 ms for the first input,
// then up to 10 s more for the rest of the first line, of at most 64 KiB,
// and puts the participant it names on the join channel; any other outcome
// closes the connection without a reply. Never
// throws: a failure that is no input/output failure is reported on standard
// error and ends the thread.
void serveHandshake(io::Fd socket, std::int32_t uid, std::shared_ptr<GreetingContext> context);

// Closes the stream; an input/output failure of the close is ignored.
void hCloseQuietly(io::TextStream& stream);

}  // namespace server
