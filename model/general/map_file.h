// The map's file forms.
#pragma once

#include <optional>
#include <string>

#include "model/board.h"

namespace model {

// readMapFile gives parseMap of the file's whole text; writeMapFile creates
// or empties the file and writes showMap's text with no line feed after it.
// A file that cannot be opened, read or written throws std::system_error (a
// std::runtime_error) naming the file.
std::optional<Board> readMapFile(const std::string& path);
void writeMapFile(const std::string& path, const Board& board);

}  // namespace model
