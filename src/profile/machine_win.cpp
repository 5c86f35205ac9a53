/*
 * Windows machine facts: physical memory from GlobalMemoryStatusEx, and adapters from the display
 * class key under HKLM.
 */
#include <windows.h>

#include "profile/adapters.h"
#include "profile/machine.h"

namespace ostrel {

uint64_t totalRAM() {
  MEMORYSTATUSEX st{};
  st.dwLength = sizeof st;
  return GlobalMemoryStatusEx(&st) ? st.ullTotalPhys : 0;
}

Adapter bestGPU() { return pickBestAdapter(registryAdapters(reg::Root::LocalMachine, kDisplayClassKey)); }

}  // namespace ostrel
