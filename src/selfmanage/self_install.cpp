/*
 * Copies the running launcher to its home folder, gives it shortcuts and an uninstall entry, and
 * restarts from there. selfInstallAtStart is the entry point. Unless the launcher runs portable,
 * ensureSelfInstalled copies the program through copyFile, creates shortcuts, registers the entry,
 * runs the hand-over callback and starts the installed copy detached. A true result tells the
 * caller this process should end.
 */
#include "selfmanage/self_install.h"

#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "sys/env.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/shortcut.h"
#include "sys/uninstall_entry.h"

namespace ostrel {
std::string homeExe() { return joinPath(launcherHome(), std::string("OstrelLauncher") + kProgramSuffix); }

// Writes destination+".tmp" in 1 MiB chunks and only then replaces the destination, so an existing
// copy stays whole when reading or writing fails; the temporary file is removed on failure.
Status copyFile(const std::string& source, const std::string& destination) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle in, FileHandle::open(source, FileHandle::Mode::Read));
  const std::string tmp = destination + ".tmp";
  OSTREL_ASSIGN_OR_RETURN(FileHandle out, FileHandle::open(tmp, FileHandle::Mode::Truncate));
  std::vector<char> buf(1 << 20);
  for (;;) {
    auto n = in.read(buf.data(), buf.size());
    // A read error becomes the status, so one cleanup path covers read and write failures. A read
    // of 0 bytes writes nothing and ends the loop.
    Status st = n ? out.writeAll(buf.data(), *n) : Status(fail(n.error()));
    if (!st) {
      (void)out.close();
      removeFile(tmp);
      return st;
    }
    if (*n == 0) break;
  }
  OSTREL_TRY(out.close());
  ensureExecutable(tmp);
  return replaceFile(tmp, destination);
}

// Shortcut failures are ignored. The menu shortcut is made whenever its path is known, the desktop
// one only when asked.
void createShortcuts(const std::string& target, bool desktop) {
  ShortcutPaths p = shortcutPaths();
  const std::string dir = parentDir(target);
  if (!p.menu.empty()) (void)createShortcut(p.menu, target, "", dir, kShortcutDescription);
  if (!p.desktop.empty() && desktop) (void)createShortcut(p.desktop, target, "", dir, kShortcutDescription);
  notifyShortcutsChanged();
}

bool ensureSelfInstalled(const std::vector<std::string>& args, const std::function<void()>& beforeStart) {
  const std::string self = selfPath();
  const std::string home = homeExe();
  if (self.empty()) return false;
  // Already running from home, or with no known own path: nothing to do, and the caller continues
  // in place.
  if (samePathText(cleanPath(self), cleanPath(home))) return false;
  if (!makeDirs(launcherHome())) return false;
  // Checked before the copy, so the desktop shortcut is made only on the first install and a
  // deleted one is not put back on later updates.
  const bool firstInstall = !fileInfo(home);
  if (auto st = copyFile(self, home); !st) {
    logf("self-install: %s", st.error().message().c_str());
    return false;
  }
  createShortcuts(home, firstInstall);
  registerUninstall(home, getSettings()->installDir, 0);
  // Runs just before the start, so a failed start leaves the hand-over done; selfInstallAtStart
  // then tries to retake it.
  if (beforeStart) beforeStart();
  if (auto st = startDetached(home, args, parentDir(home)); !st) {
    logf("self-install: %s", st.error().message().c_str());
    return false;
  }
  logf("self-install: started the installed copy %s", quote(home).c_str());
  return true;
}

bool selfInstallAtStart(const std::vector<std::string>& args, const std::function<void()>& release,
                        const std::function<bool()>& retake) {
  // The argument turns off both the self-install and the entry registration below; the environment
  // variable turns off only the self-install.
  const bool portableArg = hasArgFold(args, "--portable");
  if (!portableArg && getEnv("OSTREL_LAUNCHER_PORTABLE").empty()) {
    bool released = false;
    auto handOver = [&] {
      if (release) release();
      released = true;
    };
    if (ensureSelfInstalled(args, handOver)) return true;
    // The start failed after the hand-over. When retaking fails, another launcher holds it, and
    // this one ends too.
    if (released && retake && !retake()) {
      logLine("another launcher started meanwhile; asked it to come forward");
      return true;
    }
  }
  if (!portableArg) {
    // An entry whose uninstall command names a missing program could never run.
    const std::string home = homeExe();
    // The entry is written only when the home program exists as a regular file.
    if (auto fi = fileInfo(home); fi && fi->regular) registerUninstall(home, getSettings()->installDir, 0);
  }
  return false;
}

}  // namespace ostrel
