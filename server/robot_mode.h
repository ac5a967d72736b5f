// The robot mode: one game between scripted robots whose client programs the
// server starts itself through the system shell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/board.h"
#include "model/config.h"
#include "model/package.h"
#include "server/listener.h"

namespace server {

// Runs the command line as "/bin/sh -c <command>" in a child process and
// waits for the shell to end; its exit status is not used. The child keeps
// the working directory, the environment and the standard streams, and
// nothing else of the server's descriptors. While processes or memory are
// short, starting the shell is tried again after a growing pause. An empty
// command, a shell that cannot be started for another reason or one ended by
// a signal gives one line on standard error. Blocks the calling thread only.
void runRobotCommand(const std::string& command);

// The launcher thread's body: for each command in order, starts it in a
// detached thread (waiting out a shortage of threads), then takes the next participant from `joins` (whoever it
// is) and forwards it to `robots`. The launcher is the only reader of
// `joins` and the only writer of `robots`.
void robotLauncher(std::shared_ptr<JoinChannel> joins, std::shared_ptr<JoinChannel> robots,
                   std::vector<std::string> commands);

// Starts the launcher, then plays the one-game mode's game for as many
// participants as there are commands, on the launcher's channel, with the
// board, the packages, the verbosity and the reply time-out of `config`.
// Returns when the game has ended. Main thread.
void robotGame(std::vector<std::string> commands, std::shared_ptr<JoinChannel> joins,
               const model::Config& config);

}  // namespace server
