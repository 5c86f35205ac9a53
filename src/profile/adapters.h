// Where adapter and memory facts come from on each system, with their locations injectable so
// tests can supply their own registry keys and sysfs trees. Every reader is portable code:
// on a system without the source it simply finds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/machine.h"
#include "sys/registry.h"

namespace ostrel {

// The display-adapter device class key (read-only, under HKLM).
inline constexpr std::string_view kDisplayClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// The adapters of a display class key, in the order the registry lists its sub-keys;
// unreadable sub-keys are skipped. Empty when the key cannot be opened.
std::vector<Adapter> registryAdapters(reg::Root root, std::string_view classKeyPath);

// The PCI display devices under <sysRoot>/class/drm/cardN, in card order. Names come from the
// PCI id database at pciIdsPath when it lists the device; video memory where the driver
// reports it (amdgpu's mem_info_vram_total), else 0.
std::vector<Adapter> drmAdapters(const std::string& sysRoot, const std::string& pciIdsPath);

// "MemTotal" of a /proc/meminfo file in bytes; 0 when missing.
uint64_t meminfoTotal(const std::string& meminfoPath);

}  // namespace ostrel
