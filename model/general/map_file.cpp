#include "model/general/map_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>
#include <variant>

#include "io/fd.h"
#include "io/file.h"

namespace model {
namespace {

[[noreturn]] void throwFileError(int error, const char* what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

std::optional<Board> readMapFile(const std::string& path) {
  auto file = io::InputFile::open(path);
  if (const int* error = std::get_if<int>(&file)) throwFileError(*error, "cannot read", path);
  return parseMap(std::get<io::InputFile>(file).text());
}

void writeMapFile(const std::string& path, const Board& board) {
  io::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) throwFileError(errno, "cannot create", path);
  const std::string text = showMap(board);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, "cannot write", path);
    }
    done += std::size_t(n);
  }
  if (fd.reset() != 0) throwFileError(errno, "cannot close", path);
}

}  // namespace model
