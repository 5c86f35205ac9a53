// The channel document decoder: any bytes decode or fail cleanly, and an accepted channel
// survives its own encoding unchanged.
#include <cstdint>
#include <string>

#include "channel/channel.h"
#include "fuzz_check.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto c = decodeChannel(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!c) return 0;
  std::string text = encodeChannel(*c);
  auto again = decodeChannel(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(encodeChannel(*again) == text);
  return 0;
}
