// Whole files read in one call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace io {

// The whole text of a file that has been read, and a way to give back the
// memory of its start once a reader is past it. A regular file is mapped
// and read in place; another (a pipe, say) is read into a string. One thread
// at a time may use an InputFile; the text lives as long as it does.
class InputFile {
 public:
  // The file's text, or the errno value of the failure to open or read it.
  // An interrupted read is retried.
  static std::variant<InputFile, int> open(const std::string& path);

  InputFile(InputFile&& other) noexcept
      : mapped_(std::exchange(other.mapped_, nullptr)),
        size_(other.size_),
        released_(other.released_),
        text_(std::move(other.text_)) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  std::string_view text() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_)
                              : std::string_view(text_);
  }

  // The text before `offset` will not be read again: its whole pages leave
  // the process's memory (reading them again would read the file).
  void release(std::size_t offset);

 private:
  InputFile(void* mapped, std::size_t size) : mapped_(mapped), size_(size) {}
  explicit InputFile(std::string text) : text_(std::move(text)) {}

  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
  std::string text_;
};

}  // namespace io
