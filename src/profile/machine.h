// The machine profile: physical memory, the strongest display adapter, and the graphics level
// suggested from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

inline constexpr uint64_t kGiB = 1ULL << 30;

// One display adapter as the system describes it.
struct Adapter {
  std::string Name;   // empty when the system gives none
  uint64_t VRAM = 0;  // dedicated video memory in bytes; 0 when not reported
};

struct GfxSuggestion {
  int level = 1;    // 1 low, 2 medium, 3 high
  std::string gpu;  // the chosen adapter's name, as read
};

// Total physical memory in bytes; 0 when it cannot be read.
uint64_t totalRAM();

// The adapter with the most video memory (empty name and 0 when there is none).
Adapter bestGPU();

// The level for the best adapter and the machine's memory.
GfxSuggestion suggestGfx();

// The adapter a list yields: named adapters only; the most video memory wins, and on a tie the
// one listed last (so one reporting 0 bytes is still taken while nothing better was seen).
Adapter pickBestAdapter(const std::vector<Adapter>& adapters);

// The suggestion rule: integrated graphics (by name) or less than 1 GiB of video memory is
// weak; 4 GiB with 12 GiB of memory is level 3; 2 GiB is level 2; otherwise the machine's
// memory and the video memory decide between 1 and 2.
int gfxLevel(std::string_view adapterName, uint64_t vram, uint64_t ram);

}  // namespace ostrel
