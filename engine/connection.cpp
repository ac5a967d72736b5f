#include "engine/connection.h"

#include <utility>

namespace engine {

ConnectionPtr newConnection(std::shared_ptr<io::TextStream> handle) {
  // Observers get every line as soon as its line feed is written.
  handle->setBuffering(io::Buffering::Line);
  return std::make_shared<Connection>(Connection{std::move(handle), true});
}

namespace {

// Runs the write unless the stream has gone; a failed or impossible write
// closes the connection. A send on a closed connection closes it again,
// which changes nothing.
template <class Write>
void sendGuarded(Connection& c, Write&& write) {
  if (c.handle->isClosed()) {
    closeConnection(c);
    return;
  }
  try {
    write(*c.handle);
  } catch (const io::IoError&) {
    closeConnection(c);
  }
}

}  // namespace

void sendLine(Connection& c, std::string_view text) {
  sendGuarded(c, [&](io::TextStream& s) { s.writeLine(text); });
}

void sendSharedLine(Connection& c, const io::SharedText& line) {
  sendGuarded(c, [&](io::TextStream& s) { s.writeShared(line); });
}

void sendText(Connection& c, std::string_view text) {
  sendGuarded(c, [&](io::TextStream& s) { s.write(text); });
}

void closeConnection(Connection& c) {
  c.open = false;
  ignoreIOErrors([&] { c.handle->close(); });
}

}  // namespace engine
