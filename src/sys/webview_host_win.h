// Facts of the Windows window host that its callers and tests need.
#pragma once
#include <cstddef>

namespace ostrel {
// The most the runtime's control takes as a page given as text.
inline constexpr size_t kMaxPageBytes = 2 * 1024 * 1024;
}  // namespace ostrel
