#include "base/paths.h"
#include "sys/shortcut.h"
#include "sys/uninstall_entry.h"

namespace ostrel {

// Linux has no list of installed programs. The program-menu entry, with its "Uninstall"
// action, is what lets the user find and remove the launcher, so registering rewrites that
// entry; the game folder and size have no place there and are not kept.
void registerUninstall(const std::string& exe, const std::string&, uint32_t) {
  std::string menu = shortcutPaths().menu;
  if (!menu.empty()) (void)createShortcut(menu, exe, "", parentDir(exe), kShortcutDescription);
}

// The menu entry is the launcher's only way in: it is removed with the shortcuts, not here,
// so a game uninstall (which drops the entry and registers again) never loses it.
void deleteUninstallEntry() {}

}  // namespace ostrel
