// Giving memory back after a large line: a buffer that grew past what it
// usually holds is replaced by an empty one, so that a connection's memory
// follows what it holds now, not the largest line it ever held.
#pragma once

#include <cstddef>

namespace io {

// Empties `buffer` and frees its storage when its capacity is above `keep`;
// otherwise leaves it as it is.
template <class Buffer>
void giveBackCapacity(Buffer& buffer, std::size_t keep) {
  if (buffer.capacity() > keep) Buffer().swap(buffer);
}

}  // namespace io
