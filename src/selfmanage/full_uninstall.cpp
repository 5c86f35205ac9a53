/*
 * Removes the game, the shortcuts, the uninstall entry, the data folder and the installed
 * launcher, after one confirmation. The game goes first, so a running game stops everything before
 * anything else is touched. The data folder is removed only when its path passes
 * dataFolderRemovable. The program's own delete is scheduled last, after the closing notice.
 */
#include "selfmanage/full_uninstall.h"

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "installer/errors.h"
#include "installer/installer.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "localdata/texts.h"
#include "selfmanage/self_install.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "sys/process.h"
#include "sys/remove_tree.h"
#include "sys/self_delete.h"
#include "sys/shortcut.h"
#include "sys/uninstall_entry.h"

namespace ostrel {

// "C:\Users\x\AppData\Local\Ostrel\Launcher" passes once lowercased, while "/home/x" fails. A
// reparse point is refused whatever its name.
bool dataFolderRemovable(const std::string& folder) {
  if (folder.empty() || isReparsePoint(folder)) return false;
  const std::string tail = std::string(1, kPathSep) + "ostrel" + kPathSep + "launcher";
  return endsWith(toLowerAscii(cleanPath(folder)), tail);
}

void uninstallAll(const std::string& lang, Dialogs& dialogs) {
  auto texts = textsFor(lang);
  const std::string folder = getSettings()->installDir;
  // "-" is shown when no game folder is known.
  if (!dialogs.confirm(fillText(texts["uninstall_confirm"], {folder.empty() ? "-" : folder}))) return;

  if (!folder.empty()) {
    Installer game(folder, nullptr);
    Status st = game.uninstall();
    // Only the game-running error stops the uninstall; any other failure is logged, and the
    // shortcuts, entry and data are still removed.
    if (!st && st.error().is(kGameRunningTag)) {
      dialogs.error(texts["err_game_running"]);
      return;
    }
    if (!st) logf("uninstall: game folder %s: %s", quote(folder).c_str(), st.error().message().c_str());
  }

  ShortcutPaths links = shortcutPaths();
  if (!links.desktop.empty()) removeFile(links.desktop);
  if (!links.menu.empty()) removeFile(links.menu);
  deleteUninstallEntry();
  notifyShortcutsChanged();

  const std::string data = dataDir();
  if (dataFolderRemovable(data)) {
    closeLogFile();  // the log lives in the data folder
    removeTree(data);
  }

  const std::string home = homeExe();
  const std::string self = selfPath();
  // Only when this process runs from homeExe is its deletion scheduled; a copy run from elsewhere
  // stays.
  const bool installedCopy = !self.empty() && samePathText(cleanPath(self), cleanPath(home));
  // The notice first: the delayed delete then finds this process ended however long the
  // user took to close it.
  dialogs.info(texts["uninstall_done"]);
  if (installedCopy) {
    if (auto st = deleteAfterExit(home, launcherHome()); !st)
      logf("uninstall: %s", st.error().message().c_str());
  }
}

}  // namespace ostrel
