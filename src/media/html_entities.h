// The HTML named character references, generated at build time (gen_entities.py).
#pragma once

#include <cstddef>

namespace ostrel {

struct HtmlEntity {
  const char* name;   // as written after "&", with its ";" when the name has one
  const char* value;  // UTF-8
};

// Sorted by name in byte order.
extern const HtmlEntity kHtmlEntities[];
extern const size_t kHtmlEntityCount;

}  // namespace ostrel
