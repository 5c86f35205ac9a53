// Installing the launcher for the current user: its copy in the launcher home, the shortcuts,
// the uninstall entry, and the hand-over to the installed copy.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace ostrel {

// The installed launcher's full path: "OstrelLauncher" (".exe" on Windows) in launcherHome().
std::string homeExe();
// Copies a program through destination + ".tmp" renamed into place (runnable on Linux); an
// error leaves the destination as it was.
Status copyFile(const std::string& source, const std::string& destination);
// Writes the program-menu shortcut to `target` and, when `desktop` is set, the desktop one;
// failures are ignored.
void createShortcuts(const std::string& target, bool desktop);
// Installs this program into the launcher home unless it runs from there, then starts the
// installed copy with `args`; true when the copy was started and this process must end.
// `beforeStart` runs just before the start (the caller gives up its single instance there).
bool ensureSelfInstalled(const std::vector<std::string>& args, const std::function<void()>& beforeStart = {});
// The window mode's start steps: the self-install unless "--portable" or
// OSTREL_LAUNCHER_PORTABLE, then the uninstall entry's refresh unless "--portable" (only when
// the installed copy exists). `release` gives up the single instance before the installed
// copy starts, so the copy does not find "another launcher"; `retake` takes it again after a
// failed start and answers false when another launcher took it meanwhile. True: end now.
bool selfInstallAtStart(const std::vector<std::string>& args, const std::function<void()>& release,
                        const std::function<bool()>& retake);

}  // namespace ostrel
