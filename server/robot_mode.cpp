#include "server/robot_mode.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/shortage.h"
#include "io/std_streams.h"
#include "server/admission.h"

namespace server {

namespace {

std::string quoted(const std::string& command) { return "\"" + command + "\""; }

// Spawn attributes that give the shell a plain signal state: the server
// ignores SIGPIPE, and a robot client should not inherit that.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    // The mask and the default set take effect only when their flags are named here. Both matter
    // because a blocked or ignored signal stays so across exec.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_init(&actions_);
    // The listening socket and the clients' connections stay with the
    // server: a child holding a copy would keep a closed connection open
    // for its peer, and the port bound after the server ends.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  // A copy would destroy the same attribute objects a second time.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

void runRobotCommand(const std::string& command) {
  if (command.empty()) {
    io::reportError("robot command is empty; no client started");
    return;
  }
  SpawnSetup setup;
  std::string sh = "sh";
  std::string dashC = "-c";
  std::string line = command;
  char* argv[] = {sh.data(), dashC.data(), line.data(), nullptr};
  pid_t pid = 0;
  // Clients' threads count against the processes a user may have: wait for
  // one to end rather than leave the robot unstarted.
  io::ShortageBackoff backoff;
  int rc = 0;
  while ((rc = posix_spawn(&pid, "/bin/sh", setup.actions(), setup.attr(), argv, environ)) != 0 &&
         io::isResourceShortage(rc)) {
    backoff.pause();
  }
  if (rc != 0) {
    io::reportError("cannot start the shell for robot command " + quoted(command) + ": " +
                    std::strerror(rc));
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      io::reportError("waiting for robot command " + quoted(command) + " failed: " +
                      std::strerror(errno));
      return;
    }
  }
  if (WIFSIGNALED(status)) {
    io::reportError("robot command " + quoted(command) + " ended by signal " +
                    std::to_string(WTERMSIG(status)));
  }
}

void robotLauncher(std::shared_ptr<JoinChannel> joins, std::shared_ptr<JoinChannel> robots,
                   std::vector<std::string> commands) {
  for (auto& command : commands) {
    io::startDetachedThread([command = std::move(command)] { runRobotCommand(command); });
    robots->write(joins->read());
  }
}

void robotGame(std::vector<std::string> commands, std::shared_ptr<JoinChannel> joins,
               const model::Config& config) {
  auto robots = std::make_shared<JoinChannel>();
  auto n = std::int32_t(commands.size());
  io::startDetachedThread(
      [joins = std::move(joins), robots, commands = std::move(commands)]() mutable {
        robotLauncher(std::move(joins), std::move(robots), std::move(commands));
      });
  oneGame(n, *robots, config);
}

}  // namespace server
