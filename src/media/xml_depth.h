// A bound on the element nesting of an XML document before RapidXML, which recurses once per
// level, parses it: a feed of nested tags must not exhaust the stack.
#pragma once

#include <string_view>

#include "base/error.h"

namespace ostrel {

// Follows the tokens the way RapidXML reads them (comments, CDATA, processing instructions,
// DOCTYPE with its brackets, quoted attribute values, self-closing tags) and fails with "feed
// nested deeper than %d elements" once an element would open deeper than `maxDepth`. Where
// the parser would stop with an error, this stops with success: the parse fails there.
Status checkXmlDepth(std::string_view xml, int maxDepth);

}  // namespace ostrel
