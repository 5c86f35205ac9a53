// Removing an installed game: only what the launcher put into the folder goes.
#include <algorithm>

#include "base/paths.h"
#include "channel/manifest.h"
#include "installer/errors.h"
#include "installer/installer.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {

Status Installer::uninstall() {
  std::vector<std::string> paths;
  std::string exe;
  {
    std::lock_guard lk(mu_);
    if (running_) return fail(errBusy());
    // Marked busy for the whole removal: a run started meanwhile answers "busy" instead of
    // placing files into a folder that is being emptied.
    running_ = true;
    for (auto& [path, rec] : state_.files) paths.push_back(path);
    exe = state_.exe;
  }
  struct Idle {
    Installer* self;
    ~Idle() {
      std::lock_guard lk(self->mu_);
      self->running_ = false;
    }
  } idle{this};

  const std::string own = joinPath(dir_, ".ostrel");
  const bool ownIsLink = isReparsePoint(own);
  // Another launcher process may be running on the same folder: its lock keeps us out.
  std::optional<FileLock> lock;
  const std::string lockPath = joinPath(own, "lock");
  auto ownInfo = fileInfo(own);
  if (!ownIsLink && ownInfo && ownInfo->dir) {
    auto l = FileLock::tryLock(lockPath);
    if (l && !*l) return fail(errBusy());
    if (l) lock = std::move(*l);
  }

  if (!exe.empty() && safeRelPath(exe) && fileInUse(joinRel(dir_, exe))) return fail(errGameRunning());

  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (auto& p : paths) {
    std::string full = joinRel(dir_, p);
    // A folder the user replaced by a link leads elsewhere: nothing behind it is ours.
    if (linkOnPath(dir_, full)) continue;
    removeFile(full);
    removeEmptyParents(dir_, parentDir(full));
  }

  if (ownIsLink) {
    removeFile(own);  // the link itself; the launcher never made one, so nothing of ours is behind it
  } else {
    const std::string dl = dlDir(dir_);
    cleanDir(dl);
    if (isReparsePoint(dl))
      removeFile(dl);
    else
      removeDir(dl);
    removeFile(statePath(dir_));
    removeFile(statePath(dir_) + ".tmp");
    // Windows keeps a held lock file from being deleted: release it first.
    lock.reset();
    removeFile(lockPath);
    removeDir(own);
  }
  removeDir(dir_);

  std::lock_guard lk(mu_);
  state_ = LocalState{};
  prog_ = Progress{};
  return ok();
}

}  // namespace ostrel
