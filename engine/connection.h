// An observer's connection: its stream and whether it is still open. A
// failed send closes it; the game drops closed observers after the turn.
#pragma once

#include <memory>
#include <string_view>

#include "io/text_stream.h"

namespace engine {

struct Connection {
  std::shared_ptr<io::TextStream> handle;
  bool open = true;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Sets the stream to line buffering and makes an open connection.
ConnectionPtr newConnection(std::shared_ptr<io::TextStream> handle);

// The text and one line feed. An input/output failure closes the connection
// and goes no further; the caller never learns of it.
void sendLine(Connection& c, std::string_view text);
// The text alone, with the same failure handling.
void sendText(Connection& c, std::string_view text);
// Marks the connection closed, then closes its stream, ignoring
// input/output failures of the close.
void closeConnection(Connection& c);

// Runs `f`, swallowing an input/output failure; any other failure passes.
template <class F>
void ignoreIOErrors(F&& f) {
  try {
    f();
  } catch (const io::IoError&) {
  }
}

}  // namespace engine
