#include <filesystem>
#include <system_error>

#include "profile/adapters.h"
#include "profile/machine.h"

namespace ostrel {

uint64_t totalRAM() { return meminfoTotal("/proc/meminfo"); }

Adapter bestGPU() {
  // Debian's pci.ids package and other distributions' hwdata put the database in one of these.
  std::string ids = "/usr/share/misc/pci.ids";
  std::error_code ec;
  if (!std::filesystem::exists(ids, ec)) ids = "/usr/share/hwdata/pci.ids";
  return pickBestAdapter(drmAdapters("/sys", ids));
}

}  // namespace ostrel
