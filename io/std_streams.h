// The process's standard streams.
#pragma once

#include <memory>
#include <string_view>

#include "io/text_stream.h"

namespace io {

// The one stream over standard output, made on first use (safe from any
// thread). It starts line buffered when standard output is a terminal and
// block buffered otherwise; a mode switches it to line buffering once it is
// ready. The stream borrows descriptor 1: closing it flushes and leaves the
// descriptor open for the process's exit, which also flushes what is left.
// Like every stream it is used by one thread at a time. Throws IoError when
// descriptor 1 is not open.
std::shared_ptr<TextStream> standardOutput();

// Writes the line and a line feed to standard error in one write(2), so
// reports from several threads never interleave within a line. Safe from any
// thread; never throws (a report that cannot be written is lost).
void reportError(std::string_view line);

}  // namespace io
