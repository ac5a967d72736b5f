// Comment lines handed to an output operation.
#pragma once

#include <string>
#include <string_view>

#include "model/util.h"

namespace model {

// Hands commentMark followed by `text` to `output`.
template <class Output>
void asComment(Output output, std::string_view text) {
  std::string line(commentMark);
  line += text;
  output(line);
}

}  // namespace model
