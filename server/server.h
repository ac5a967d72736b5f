// The server: listener, greetings and the game modes.
#pragma once

#include "model/config.h"

namespace server {

// Runs the configured mode. Returns only in the one-game and robot modes,
// once their game has ended and the output still kept for its clients has
// drained (or been released). Must be called from the main thread.
void runServer(const model::Config& config);

}  // namespace server
