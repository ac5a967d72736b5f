// Whole files read in one call.
#pragma once

#include <optional>
#include <string>

namespace io {

// A file's whole text, or the errno value of the failure to open or read it.
struct FileText {
  std::optional<std::string> text;
  int error = 0;
};

// Opens the file for reading and reads it to its end; an interrupted read is
// retried. Any thread may call it.
FileText readWholeFile(const std::string& path);

}  // namespace io
