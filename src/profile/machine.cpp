/*
 * Chooses the strongest named adapter from a list and maps its name, its video memory and the
 * machine's memory to a graphics level from 1 to 3.
 */
#include "profile/machine.h"

#include "base/text.h"

namespace ostrel {

Adapter pickBestAdapter(const std::vector<Adapter>& adapters) {
  Adapter best;
  for (auto& a : adapters)
    if (!a.Name.empty() && a.VRAM >= best.VRAM) best = a;
  return best;
}

int gfxLevel(std::string_view adapterName, uint64_t vram, uint64_t ram) {
  std::string n = toLowerAscii(adapterName);
  auto has = [&n](std::string_view w) { return n.find(w) != std::string::npos; };
  // "NVIDIA GeForce RTX 3070" with 8 GiB and 16 GiB of memory gives 3. "Intel UHD 620" is weak:
  // with 0 bytes it gives 1.
  bool weak = has("intel") || has("uhd") || has("iris") || (has("radeon") && has("graphics") && !has("rx")) ||
              vram < 1 * kGiB;
  if (!weak) {
    if (vram >= 4 * kGiB && ram >= 12 * kGiB) return 3;
    if (vram >= 2 * kGiB) return 2;
  }
  // A weak adapter with 2 GiB of video memory and 16 GiB of memory still reaches 2.
  if (ram < 8 * kGiB) return 1;
  if (vram < 1 * kGiB) return 1;
  return 2;
}

GfxSuggestion suggestGfx() {
  Adapter gpu = bestGPU();
  return {gfxLevel(gpu.Name, gpu.VRAM, totalRAM()), gpu.Name};
}

}  // namespace ostrel
