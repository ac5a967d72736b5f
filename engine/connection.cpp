#include "engine/connection.h"

#include <utility>

namespace engine {

ConnectionPtr newConnection(std::shared_ptr<io::TextStream> handle) {
  // Observers get every line as soon as its line feed is written.
  handle->setBuffering(io::Buffering::Line);
  return std::make_shared<Connection>(Connection{std::move(handle), true});
}

void sendLine(Connection& c, std::string_view text) {
  // The open flag is not consulted: a send on a closed connection fails on
  // its closed stream and closes it again, which changes nothing.
  try {
    c.handle->write(text);
    c.handle->put('\n');
  } catch (const io::IoError&) {
    closeConnection(c);
  }
}

void sendText(Connection& c, std::string_view text) {
  try {
    c.handle->write(text);
  } catch (const io::IoError&) {
    closeConnection(c);
  }
}

void closeConnection(Connection& c) {
  c.open = false;
  ignoreIOErrors([&] { c.handle->close(); });
}

}  // namespace engine
