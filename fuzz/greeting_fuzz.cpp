// The greeting line: any bytes read to a greeting or to nothing, and a
// greeting written back reads as the same greeting.
#include <string>

#include "engine/general/greeting_text.h"
#include "engine/participant.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto greeting = engine::readGreeting(fuzz::asText(data, size));
  if (!greeting) return 0;
  auto again = engine::readGreeting(engine::showGreeting(*greeting));
  CHECK_MSG(again && *again == *greeting, "a greeting written back reads differently");
  return 0;
}
