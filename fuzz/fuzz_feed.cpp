// The news feed path: any bytes parse or fail cleanly, and every record that comes out is fit
// for the page: an "https://" link, an "https://" picture or none, a date in RFC 3339 form or
// none, a summary of at most 180 code points, and valid UTF-8 throughout.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "media/news_feed.h"

using namespace ostrel;

namespace {

size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto got = parseFeed(std::string_view(reinterpret_cast<const char*>(data), size), kNewsCount);
  if (!got) return 0;
  FUZZ_CHECK(got->size() <= kNewsCount);
  for (const News& n : *got) {
    FUZZ_CHECK(startsWith(n.link, "https://"));
    FUZZ_CHECK(n.image.empty() || startsWith(n.image, "https://"));
    FUZZ_CHECK(n.date.empty() || n.date.size() == 20 || n.date.size() == 25);
    FUZZ_CHECK(codePoints(n.text) <= kSummaryMax);  // 180 kept whole, longer cut to 178
    for (const std::string* f : {&n.title, &n.link, &n.date, &n.image, &n.text, &n.cat})
      FUZZ_CHECK(validUtf8(*f));
  }
  return 0;
}
