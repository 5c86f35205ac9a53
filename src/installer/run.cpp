// One install, update, resume or repair run: scan, space check, download, clean-up, record.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/paths.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "installer/errors.h"
#include "installer/fetch.h"
#include "installer/job.h"
#include "profile/intro_flag.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {
namespace {
constexpr int64_t kSpaceReserve = 268435456;  // 256 MiB on top of what the files need

// Sizes come from the manifest: sums saturate instead of wrapping (a wrapped need would
// pass the free-space check), and a negative size adds nothing.
int64_t addSize(int64_t sum, int64_t size) { return size > 0 ? saturatingAdd(sum, size) : sum; }

bool freshState(const LocalState& s) { return s.version.empty() && !s.complete; }

// The installer's own folders are real folders: a link there would carry the state and the
// part files elsewhere.
Status makeOwnDirs(const std::string& dir) {
  if (auto s = makeDirs(dir); !s) return fail(s.error().wrap("cannot create " + dir));
  if (auto s = makeRealDir(joinPath(dir, ".ostrel")); !s)
    return fail(s.error().wrap("cannot write in " + dir));
  if (auto s = makeRealDir(dlDir(dir)); !s) return fail(s.error().wrap("cannot write in " + dir));
  return ok();
}

// One run per game folder across processes: the lock file in ".ostrel" is held for the
// whole run and released by the system if the process dies. nullopt: another holds it.
Result<std::optional<FileLock>> lockFolder(const std::string& dir) {
  OSTREL_TRY(makeOwnDirs(dir));
  auto lock = FileLock::tryLock(joinPath(dir, ".ostrel", "lock"));
  if (!lock) return fail(lock.error().wrap("cannot write in " + dir));
  return lock;
}
}  // namespace

Status Installer::run(const Context& ctx, const Channel&, const Manifest& m, int64_t workers, bool repair) {
  Context runCtx = ctx.withCancel();
  {
    std::lock_guard lk(mu_);
    if (running_) return fail(errBusy());
    running_ = true;
    cancel_ = runCtx;
  }
  // Held until this function returns, on every path.
  auto folderLock = lockFolder(dir_);
  if (folderLock && !*folderLock) {
    std::lock_guard lk(mu_);
    running_ = false;
    cancel_.reset();
    return fail(errBusy());
  }
  bool fresh;
  {
    std::lock_guard lk(mu_);
    Progress p;
    p.phase = "scan";
    p.eta = -1;
    p.version = m.version;
    p.repair = repair;
    prog_ = p;
    fresh = freshState(state_);
  }
  {
    std::lock_guard lk(dirMu_);
    madeDirs_.clear();
  }
  {
    // Another process may have written the state since this run's last write.
    std::lock_guard lk(saveMu_);
    lastWritten_.reset();
  }

  Status result = folderLock ? runSteps(runCtx, m, workers, repair) : Status(fail(folderLock.error()));
  // Keeps every record of a placed file, whatever happened; the run's own result is what the
  // caller needs, and a failed save leaves the previous state, which a re-run repairs. A run
  // that succeeded has just written its final state.
  if (!result) ignoreResult(saveState(), "the run's result is reported; the next run rebuilds the state");
  {
    // Past the run, the folder lock no longer keeps others from writing the state.
    std::lock_guard lk(saveMu_);
    lastWritten_.reset();
  }

  if (!result) {
    if (runCtx.done() && !ctx.done()) {
      set([](Progress& p) {
        p.phase = "paused";
        p.speed = 0;
        p.eta = -1;
      });
      result = fail(errPaused());
    } else {
      std::string msg = result.error().message();
      set([&](Progress& p) {
        p.phase = "error";
        p.speed = 0;
        p.eta = -1;
        p.error = msg;
      });
    }
  } else {
    if (fresh && !repair) clearIntroSeen(dir_);
    set([](Progress& p) {
      p.phase = "done";
      p.speed = 0;
      p.eta = 0;
      p.error.clear();
    });
  }
  runCtx.cancel();
  std::lock_guard lk(mu_);
  running_ = false;
  cancel_.reset();
  return result;
}

Status Installer::runSteps(const Context& ctx, const Manifest& m, int64_t workers, bool repair) {
  OSTREL_TRY(makeOwnDirs(dir_));
  const std::string dl = dlDir(dir_);
  hideFile(joinPath(dir_, ".ostrel"));
  if (fileInUse(joinRel(dir_, m.exe))) return fail(errGameRunning());

  // Quick classification: one file-system query per file; only doubtful files are read.
  // Until the downloads start only this thread changes the records (an uninstall waits for
  // the run), so they are read here without a copy; a record found trusted stays as it is.
  auto infos = statAll(m);
  std::vector<const ManifestFile*> fetchList, hashList;
  int64_t hashBytes = 0;
  for (size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    const auto& fi = infos[i];
    if (!fi || !fi->regular || fi->size != f.size) {
      fetchList.push_back(&f);
      continue;
    }
    auto r = state_.files.find(f.path);
    if (!repair && r != state_.files.end() && equalFoldAscii(r->second.sha256, f.sha256) &&
        r->second.size == f.size && r->second.mtimeNs == fi->mtimeNs)
      continue;
    hashList.push_back(&f);
    hashBytes = addSize(hashBytes, f.size);
  }
  infos = {};
  int64_t nHash = static_cast<int64_t>(hashList.size());
  set([&](Progress& p) {
    p.phase = "scan";
    p.done = 0;
    p.total = hashBytes;
    p.filesDone = 0;
    p.filesTotal = nHash;
  });
  std::map<std::string, FileRec> passed;
  if (!hashList.empty()) {
    OSTREL_ASSIGN_OR_RETURN(HashResult hr, hashAll(ctx, hashList));
    passed = std::move(hr.passed);
    fetchList.insert(fetchList.end(), hr.failed.begin(), hr.failed.end());
  }

  // One job per part file: entries with the same digest and packing are fetched once.
  std::vector<Job> jobs;
  const std::string base = cdnBase();
  const auto parts = listFileSizes(dl);
  std::unordered_map<std::string, size_t> byPart;
  int64_t total = 0, doneBytes = 0, need = 0;
  for (const ManifestFile* f : fetchList) {
    std::string part = partPath(dl, *f);
    if (!part.empty()) {
      auto it = byPart.find(part);
      if (it != byPart.end()) {
        Job& j = jobs[it->second];
        j.files.push_back(f);
        j.placed.push_back(false);
        need = addSize(need, f->size);
        continue;
      }
    }
    Job j;
    j.files.push_back(f);
    j.placed.push_back(false);
    j.size = netSize(*f);
    j.part = part;
    j.url = base + escapeKey(f->object);
    if (!part.empty()) {
      auto it = parts.find(baseName(part));
      if (it != parts.end()) j.partSize = it->second;
      if (j.partSize <= j.size) j.have = std::max<int64_t>(j.partSize, 0);
      byPart.emplace(part, jobs.size());
    }
    total = addSize(total, j.size);
    doneBytes = addSize(doneBytes, j.have);
    need = addSize(addSize(need, j.size - j.have), f->size);
    jobs.push_back(std::move(j));
  }
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
  int64_t nFetch = static_cast<int64_t>(fetchList.size());

  int64_t filesDone = 0;
  {
    std::lock_guard lk(mu_);
    if (freshState(state_) && !repair) {
      // A fresh install into a folder that already holds files counts them as obtained.
      std::unordered_set<const ManifestFile*> fetching(fetchList.begin(), fetchList.end());
      for (const auto& f : m.files)
        if (!fetching.contains(&f)) {
          doneBytes = addSize(doneBytes, netSize(f));
          total = addSize(total, netSize(f));
          ++filesDone;
        }
    }
  }

  if (auto free = freeSpace(dir_); free && need > 0 && *free < saturatingAdd(need, kSpaceReserve))
    return fail(errNoSpace(saturatingAdd(need, kSpaceReserve), *free));

  {
    std::pair<std::string, uint64_t> enc;
    {
      std::lock_guard lk(mu_);
      state_.pending = m.version;
      if (!jobs.empty()) state_.complete = false;
      for (auto& [p, r] : passed) state_.files[p] = r;
      enc = encodeStateLocked();
    }
    ignoreResult(writeState(std::move(enc.first), enc.second), "a failed intermediate save is retried by later ones");
  }

  done_.store(doneBytes);
  filesOK_.store(filesDone);
  int64_t fixed = repair ? nFetch : 0;
  set([&](Progress& p) {
    p.phase = "download";
    p.done = doneBytes;
    p.total = total;
    p.filesDone = filesDone;
    p.filesTotal = filesDone + nFetch;
    p.fixed = fixed;
  });
  if (!jobs.empty()) {
    OSTREL_TRY(downloadAll(ctx, jobs, workers));
  }
  set([](Progress& p) {
    p.phase = "finish";
    p.done = p.total;
    p.filesDone = p.filesTotal;
  });

  removeObsolete(m);
  cleanDir(dl);

  std::pair<std::string, uint64_t> enc;
  {
    std::lock_guard lk(mu_);
    state_.version = m.version;
    state_.build = m.build;
    state_.exe = m.exe;
    state_.args = m.args;
    state_.complete = true;
    state_.pending.clear();
    enc = encodeStateLocked();
  }
  return writeState(std::move(enc.first), enc.second);
}

void Installer::removeObsolete(const Manifest& m) {
  // Paths the manifest lists are never deleted, also under another letter case where the
  // file system ignores case: the file just placed would be the one deleted.
  std::unordered_set<std::string_view> exact;
  for (const auto& f : m.files) exact.insert(f.path);
  std::vector<std::string> lowered;  // the keys of `listed` where case is ignored
  std::unordered_set<std::string_view> listed;
  if (kCaseInsensitivePaths) {
    lowered.reserve(m.files.size());
    for (const auto& f : m.files) listed.insert(lowered.emplace_back(toLowerAscii(f.path)));
  }
  auto isListed = [&](const std::string& p) {
    if (!kCaseInsensitivePaths) return exact.contains(p);
    if (listed.contains(toLowerAscii(p))) return true;
    bool ascii = std::all_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return false;
    return std::any_of(m.files.begin(), m.files.end(),
                       [&](const ManifestFile& f) { return equalFold(f.path, p); });
  };

  std::vector<std::string> obsolete;
  {
    std::lock_guard lk(mu_);
    for (auto& [p, r] : state_.files)
      if (!exact.contains(p)) obsolete.push_back(p);
  }
  for (auto& p : obsolete) {
    bool gone = true;
    if (!isListed(p)) {
      std::string path = joinRel(dir_, p);
      // Behind a linked folder the file is not the engine's to delete: its record goes,
      // the file stays.
      if (!linkOnPath(dir_, path)) {
        gone = removeFile(path) || !pathExists(path);
        if (gone) removeEmptyParents(dir_, parentDir(path));
      }
    }
    if (gone) {
      std::lock_guard lk(mu_);
      state_.files.erase(p);
    }
  }
}

}  // namespace ostrel
