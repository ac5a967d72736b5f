// The README's example session, replayed against the real server: the
// commands it names make the files and start the server, and every byte it
// shows from the server is what the server sends.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/client_support.h"

namespace servertest {
namespace {

// The README's commands for the example, and the files and arguments they
// give (the test adds a free port).
constexpr std::string_view kCommands =
    "printf '#.~\\n..@\\n' > example.map\n"
    "printf '[((1,1),[Mk {uid = 1, dest = (3,1), weight = 4}])]\\n' > example.packs\n"
    "robot-server -m example.map -k example.packs -o 1\n";
constexpr std::string_view kMap = "#.~\n..@\n";
constexpr std::string_view kPacks = "[((1,1),[Mk {uid = 1, dest = (3,1), weight = 4}])]\n";
const std::vector<std::string> kArgs = {"-o", "1"};

std::string readmeText() {
  std::ifstream in(ROBOT_SERVER_SOURCE_DIR "/README.md", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The contents of the first fenced block after `from` in `text` (the lines
// between its fences, each with its line feed), and where the block ends;
// none when there is no such block.
std::optional<std::pair<std::string, std::size_t>> fencedBlock(const std::string& text,
                                                               std::size_t from) {
  const std::size_t open = text.find("```", from);
  if (open == std::string::npos) return std::nullopt;
  const std::size_t start = text.find('\n', open);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t close = text.find("\n```", start);
  if (close == std::string::npos) return std::nullopt;
  return std::pair{text.substr(start + 1, close - start), close + 4};
}

TEST(ReadmeExampleE2E, TheExampleSessionIsWhatTheServerSends) {
  const std::string readme = readmeText();
  const std::size_t section = readme.find("### Example session");
  ASSERT_NE(section, std::string::npos) << "README.md has no example session";
  auto commands = fencedBlock(readme, section);
  ASSERT_TRUE(commands);
  ASSERT_EQ(commands->first, kCommands) << "the README's commands changed: update the test";
  auto session = fencedBlock(readme, commands->second);
  ASSERT_TRUE(session);

  auto s = startServer(kArgs, "ready for game", kMap, kPacks);
  ASSERT_TRUE(s);
  auto client = TcpClient::connect(s->port);
  ASSERT_TRUE(client);

  // "> text" is sent, "< text" (or "<" for an empty line) is expected. What
  // the server sends before each client line is compared when that line is
  // due, the rest once the server has closed the connection.
  std::string expected;
  std::size_t expectedLines = 0;
  auto compareReceived = [&] {
    auto got = client->readLines(expectedLines);
    ASSERT_TRUE(got) << "the server did not send the lines before this point:\n" << expected;
    std::string joined;
    for (const auto& line : *got) joined += line + "\n";
    EXPECT_EQ(joined, expected);
    expected.clear();
    expectedLines = 0;
  };
  std::size_t at = 0;
  const std::string& lines = session->first;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    SCOPED_TRACE(line);
    if (line.rfind("> ", 0) == 0) {
      if (expectedLines > 0) compareReceived();
      ASSERT_TRUE(client->send(line.substr(2) + "\n"));
    } else if (line == "<" || line.rfind("< ", 0) == 0) {
      expected += line.size() > 1 ? line.substr(2) : std::string();
      expected += '\n';
      ++expectedLines;
    } else {
      FAIL() << "a session line starts with neither \"> \" nor \"<\"";
    }
  }
  EXPECT_EQ(client->readAll(5s), std::optional<std::string>(expected));
  EXPECT_EQ(s->process->waitExit(5s), std::optional<int>(0));
}

}  // namespace
}  // namespace servertest
