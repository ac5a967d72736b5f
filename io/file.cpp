#include "io/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/fd.h"

namespace io {
namespace {

// What a file of unknown size is read in at a time.
constexpr std::size_t kReadChunk = std::size_t(64) << 10;
// Pages read already are given back in batches of this size.
constexpr std::size_t kReleaseBytes = std::size_t(1) << 20;

}  // namespace

InputFile::~InputFile() {
  if (mapped_ != nullptr) ::munmap(mapped_, size_);
}

void InputFile::release(std::size_t offset) {
  if (mapped_ == nullptr) return;
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t end = offset / page * page;
  if (end < released_ + kReleaseBytes) return;
  ::madvise(static_cast<char*>(mapped_) + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

std::variant<InputFile, int> InputFile::open(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  struct stat info {};
  std::size_t room = kReadChunk;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped != MAP_FAILED) {
      ::madvise(mapped, size, MADV_SEQUENTIAL);
      return InputFile(mapped, size);
    }
    // Read into a string sized by the file: growing it by doubling would
    // hold up to three times the text for a moment.
    room = size + 1;  // + 1: the end shows at once
  }
  std::string text;
  std::size_t used = 0;
  for (;;) {
    if (text.size() == used) text.resize(used + room);
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      room = std::max(room, kReadChunk);
    } else if (n == 0) {
      text.resize(used);
      return InputFile(std::move(text));
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace io
