// Shared pieces of the server's end-to-end tests: a small board and package
// file, a server started on a free port in a temporary directory, and
// clients that greet it. Builds on process_support.h; every wait is bounded.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/server/process_support.h"

namespace servertest {

// A plain board of 4 by 3 squares and the map text clients receive for it.
inline constexpr std::string_view kPlainMap = "....\n....\n....\n";
inline const std::vector<std::string> kPlainMapLines = {"4 3", "....", "....", "...."};

// One package on (1,1) for (2,1), weighing 10.
inline constexpr std::string_view kOnePackage = "[((1,1),[Mk {uid = 1, dest = (2,1), weight = 10}])]";

// The map text's lines followed by `more`.
inline std::vector<std::string> mapLinesThen(std::vector<std::string> more) {
  std::vector<std::string> lines = kPlainMapLines;
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// A robot-server with the files "a.map" and "a.packs" in a temporary
// directory that is also its working directory, listening on a free port.
struct ServerUnderTest {
  TempDir dir;
  int port = 0;
  std::unique_ptr<ServerProcess> process;
};

// Starts the server with `-m a.map -k a.packs -p <port>` and then `args`,
// and waits until its standard output shows `ready` (empty: no wait).
inline std::unique_ptr<ServerUnderTest> startServer(const std::vector<std::string>& args,
                                                    std::string_view ready,
                                                    std::string_view map = kPlainMap,
                                                    std::string_view packs = kOnePackage,
                                                    const std::vector<std::string>& env = {}) {
  auto s = std::make_unique<ServerUnderTest>();
  s->port = freePort();
  std::vector<std::string> all = {"-m", s->dir.writeFile("a.map", map), "-k",
                                  s->dir.writeFile("a.packs", packs), "-p",
                                  std::to_string(s->port)};
  all.insert(all.end(), args.begin(), args.end());
  s->process = std::make_unique<ServerProcess>(all, s->dir.path(), env);
  if (!ready.empty() && !s->process->waitForStdout(ready, 5s)) return nullptr;
  return s;
}

// Connects and sends `text` (the greeting, usually with its line feed).
inline std::optional<TcpClient> greet(int port, std::string_view text) {
  auto c = TcpClient::connect(port, 5s);
  if (c && !text.empty() && !c->send(text)) return std::nullopt;
  return c;
}

// Connects, greets and waits until the server has written `joinLine` on
// standard output, so that connections are handed out in the test's order.
inline std::optional<TcpClient> greetAndWait(ServerUnderTest& s, std::string_view text,
                                             std::string_view joinLine) {
  auto c = greet(s.port, text);
  if (!c || !s.process->waitForStdout(joinLine, 5s)) return std::nullopt;
  return c;
}

// The contents of the file once it holds `text` (or ends with it, when
// `atEnd`), or none when that does not happen within `timeout`. Files that
// the server writes are read again every few milliseconds.
inline std::optional<std::string> waitForFile(const std::string& path, std::string_view text,
                                              std::chrono::milliseconds timeout,
                                              bool atEnd = false) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool found = atEnd ? got.size() >= text.size() &&
                             got.compare(got.size() - text.size(), text.size(), text) == 0
                       : got.find(text) != std::string::npos;
    if (found) return got;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// The names of the entries of `dir` that end with `suffix`, sorted.
inline std::vector<std::string> filesEndingWith(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace servertest
