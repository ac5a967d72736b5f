// An observer's connection: its stream and whether it is still open. A
// failed send closes it; the game drops closed observers after the turn.
#pragma once

#include <memory>
#include <string>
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
// and goes no further; the caller never learns of it. A connection already
// closed is sent nothing.
void sendLine(Connection& c, std::string_view text);
// A line built once for many receivers (its text ends with the line feed),
// queued by reference; the same failure handling.
void sendSharedLine(Connection& c, const io::SharedText& line);
// The text alone, with the same failure handling.
void sendText(Connection& c, std::string_view text);
// Marks the connection closed, then closes its stream, ignoring
// input/output failures of the close.
void closeConnection(Connection& c);

// sendLine / sendText of the value's text form, which `textForm` appends to
// the string it is given: textForm(std::string& out, const T& value).
template <class TextForm, class T>
void sendValueLine(TextForm&& textForm, Connection& c, const T& value) {
  std::string text;
  textForm(text, value);
  sendLine(c, text);
}
template <class TextForm, class T>
void sendValue(TextForm&& textForm, Connection& c, const T& value) {
  std::string text;
  textForm(text, value);
  sendText(c, text);
}

// Runs `f`, swallowing an input/output failure; any other failure passes.
// Returns whether `f` ran to its end.
template <class F>
bool ignoreIOErrors(F&& f) {
  try {
    f();
    return true;
  } catch (const io::IoError&) {
    return false;
  }
}

}  // namespace engine
