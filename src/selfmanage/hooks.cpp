#include "selfmanage/hooks.h"

#include <algorithm>
#include <cstdint>

#include "installer/installer.h"
#include "selfmanage/self_install.h"
#include "sys/file.h"
#include "sys/uninstall_entry.h"

namespace ostrel {
namespace {
// An entry whose uninstall command names a missing program (a portable launcher) could
// never run: entries are written only for the installed copy.
bool installedCopyExists(const std::string& home) {
  auto fi = fileInfo(home);
  return fi && fi->regular;
}
}  // namespace

void addSelfInstallHooks(AppHooks& hooks) {
  hooks.registerUninstall = [](const std::string& gameDir, int64_t sizeKiB) {
    const std::string home = homeExe();
    if (!installedCopyExists(home)) return;
    registerUninstall(home, gameDir, static_cast<uint32_t>(std::clamp<int64_t>(sizeKiB, 0, UINT32_MAX)));
  };
  hooks.uninstallGame = [](Installer& game) -> Status {
    OSTREL_TRY(game.uninstall());
    // Dropped first, so the entry written again for the launcher alone keeps no game size.
    deleteUninstallEntry();
    const std::string home = homeExe();
    if (installedCopyExists(home)) registerUninstall(home, "", 0);
    return ok();
  };
}

}  // namespace ostrel
