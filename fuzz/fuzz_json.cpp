// The lenient JSON reader: any bytes parse or fail cleanly; the typed mapping of a parsed
// document never crashes whatever types it meets; a parsed string survives the writer's
// escaping unchanged.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"

using namespace ostrel;

namespace {
struct Inner {
  int64_t n = 0;
  std::string s;
};
Status decodeJson(const json::Value& v, Inner& r) {
  return json::Fields().add("n", r.n).add("s", r.s).decode(v, "inner");
}

struct Record {
  std::string text;
  int64_t big = 0;
  int small = 0;
  bool flag = false;
  std::vector<std::string> list;
  std::map<std::string, int64_t> counts;
  std::vector<Inner> items;
  std::map<std::string, Inner> byName;
};
Status decodeJson(const json::Value& v, Record& r) {
  return json::Fields()
      .add("text", r.text)
      .add("big", r.big)
      .add("small", r.small)
      .add("flag", r.flag)
      .add("list", r.list)
      .add("counts", r.counts)
      .add("items", r.items)
      .add("byName", r.byName)
      .decode(v, "record");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = json::parse(bytes);
  if (!doc) {
    FUZZ_CHECK(doc.error().message().starts_with("invalid json"));
    return 0;
  }
  Record r;
  (void)json::decodeDocument(bytes, r);
  if (doc->IsString()) {
    std::string s(doc->GetString(), doc->GetStringLength());
    // The reader turns a lone low-surrogate escape ("\udc00") into bytes that are not UTF-8,
    // which the writer replaces with U+FFFD; the round trip holds for every UTF-8 string.
    if (!validUtf8(s)) return 0;
    auto again = json::parse(json::quoteJson(s));
    FUZZ_CHECK(again && again->IsString());
    FUZZ_CHECK(std::string(again->GetString(), again->GetStringLength()) == s);
  }
  return 0;
}
