// The full uninstall ("--uninstall"): the game, the shortcuts, the uninstall entry, the data
// folder and, for the installed copy, the launcher program itself.
#pragma once

#include <string>

#include "sys/dialogs.h"

namespace ostrel {

// Whether the data folder may be deleted with everything in it: not a link, and ending in
// the launcher's own folder names ("ostrel" then "launcher", any letter case).
bool dataFolderRemovable(const std::string& folder);
// Asks in `lang`, then removes everything; tells the user when the game is running (nothing
// is removed then) and when it is done. The program deletes itself after the process ends
// when it is the installed copy.
void uninstallAll(const std::string& lang, Dialogs& dialogs);

}  // namespace ostrel
