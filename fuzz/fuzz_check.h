// What the fuzz targets share: their checks end the run through CHECK, which
// libFuzzer reports as a crash together with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/check.h"

namespace fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
