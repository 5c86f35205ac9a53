// The settings loader's decoding: any file decodes or fails cleanly, keeping what decoded;
// the record it leaves is written and read back unchanged.
#include <cstdint>
#include <string>

#include "base/json.h"
#include "fuzz_check.h"
#include "localdata/settings.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Settings s;
  (void)json::decodeDocument(std::string_view(reinterpret_cast<const char*>(data), size), s);
  std::string text = encodeSettings(s);
  Settings again;
  auto st = json::decodeDocument(text, again);
  FUZZ_CHECK(st.has_value());
  FUZZ_CHECK(again == s);
  return 0;
}
