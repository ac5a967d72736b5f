// TCP sockets: the listening socket and accepted connections.
#pragma once

#include <cstdint>

#include "io/fd.h"
#include "io/io_error.h"

namespace io {

// Listens on all IPv4 addresses of `port` with address reuse and a backlog
// of 128. Throws IoError with the reason when it cannot.
Fd listenTcp(std::uint16_t port);
// Waits for and accepts one connection; throws IoError when accepting fails
// for a reason other than an interrupted call, a connection that was reset
// before it was accepted, or a shortage of descriptors or kernel memory
// (then it waits, up to half a second at a time, until the shortage passes).
Fd acceptConnection(const Fd& listener);

}  // namespace io
