// All-or-nothing file replacement for files that must never be half-written.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

// Writes the bytes to a new path + ".tmp" (whatever was at that name, a link included, is
// removed first, never followed; mode 0644) and renames that over the path. A failed write
// may leave the ".tmp" file; the target then keeps its old content.
// No flush to stable storage: the rename alone gives the all-or-nothing replacement.
Status writeFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace ostrel
