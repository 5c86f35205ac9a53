// The launcher's entry in the user's list of installed programs, whose uninstall command runs
// "<launcher> --uninstall". Windows: the per-user uninstall key. Linux has no such list: the
// program-menu desktop entry carries an "Uninstall" action instead.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// The key below HKEY_CURRENT_USER.
inline constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelPyreclash";

// Writes or refreshes the entry for the launcher `exe`, the game folder `location` (may be
// empty) and the game's size in KiB (0 writes no size and keeps an earlier one). Silent.
void registerUninstall(const std::string& exe, const std::string& location, uint32_t sizeKiB);
// Removes the entry with all its values. Silent.
void deleteUninstallEntry();

}  // namespace ostrel
