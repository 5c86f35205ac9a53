// The install engine for one game folder: its install state, its progress record and the
// control of the current run. Run, scan, download and placing live in their own files.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "installer/progress.h"
#include "installer/state.h"
#include "sys/file.h"

namespace ostrel {

class StallWatch;

class Scratch;

// Timing of the retry pauses and the stall watchdog; tests shorten them.
struct InstallerTuning {
  std::chrono::milliseconds retryUnit{1000};  // pause before try n is min(n*n, 10) units
  std::chrono::milliseconds stallLimit{45000};
  std::chrono::milliseconds stallCheck{5000};
};

class Installer {
 public:
  // Told of every progress change, with a copy of the record. Runs on the thread that made
  // the change: the caller of run or reportError, or a scan or download progress worker.
  using ChangeFn = std::function<void(Progress)>;

  Installer(std::string dir, ChangeFn onChange, InstallerTuning tuning = {});
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  const std::string& dir() const { return dir_; }
  // The installed version; nullopt unless the state is complete with a version.
  std::optional<std::string> installedVersion();
  bool hasPartial();
  std::string exePath();
  std::vector<std::string> args();
  bool running();
  Progress snapshot();
  // Cancels the current run, which then ends "paused"; nothing without a run.
  void pause();
  // Shows an error that kept a run from starting: phase "error" with `message`, other fields kept.
  void reportError(const std::string& message);

  // Brings the folder to the manifest's content. Blocks until the run ends: no error,
  // errPaused, "busy", or the error that ended it.
  Status run(const Context& ctx, const Channel& ch, const Manifest& m, int64_t workers, bool repair);

  // A copy of the in-memory install state (for callers that show or test it).
  LocalState stateCopy();
  // How many times the state file was written by this object (for tests).
  uint64_t stateWrites();

  // Removes what the install state records, the folders this empties, the part files, the
  // state and the game folder when nothing else is left: no error (also when some deletions
  // failed), "busy" while a run works on the folder, or errGameRunning (nothing deleted).
  Status uninstall();

 private:
  struct Job;

  Status runSteps(const Context& ctx, const Manifest& m, int64_t workers, bool repair);
  void set(const std::function<void(Progress&)>& change);
  // Encodes under mu (held by the caller) and returns the text with its order number.
  // `incremental` keeps each record's text for the next call: for the saves every few placed
  // files; a single save encodes without building that cache.
  std::pair<std::string, uint64_t> encodeStateLocked(bool incremental = false);
  // Writes an encoded state unless a newer one was written already; never under mu.
  Status writeState(std::string text, uint64_t seq);
  Status saveState();

  // Scan (scan.cpp).
  struct HashResult {
    std::vector<const ManifestFile*> failed;
    std::map<std::string, FileRec> passed;
  };
  Result<HashResult> hashAll(const Context& ctx, const std::vector<const ManifestFile*>& files);
  // One file-system query per manifest entry, spread over a few threads; an entry whose
  // query failed has no value.
  std::vector<std::optional<FileInfo>> statAll(const Manifest& m);

  // Download (download.cpp, fetch.cpp).
  Status downloadAll(const Context& ctx, std::vector<Job>& jobs, int64_t workers);
  // `scratch` holds the calling worker's buffers.
  Status fetchFile(const Context& ctx, Job& job, StallWatch& watch, Scratch& scratch);
  Status getRange(const Context& ctx, Job& job, int64_t present, StallWatch& watch, Scratch& scratch);
  // Digests the part's first `length` bytes into the job; false when it cannot be read.
  bool hashPart(Job& job, int64_t length, char* buf);
  Status place(Job& job, Scratch& scratch);
  Status recordPlaced(const ManifestFile& f, const std::string& dest);
  // makeDirs once per folder and run: folder creation is costly on some systems.
  Status ensureDir(const std::string& folder);
  void removeObsolete(const Manifest& m);

  const std::string dir_;
  const ChangeFn onChange_;
  const InstallerTuning tuning_;

  std::mutex mu_;  // guards state_, running_, cancel_, prog_, saveSeq_
  LocalState state_;
  bool running_ = false;
  std::optional<Context> cancel_;
  Progress prog_;
  uint64_t saveSeq_ = 0;
  StateEncoder encoder_;  // used under mu_

  std::mutex saveMu_;  // serialises state writes, guards what follows; never taken before mu_ is released
  uint64_t savedSeq_ = 0;
  std::optional<std::string> lastWritten_;  // the text this run last wrote
  uint64_t stateWrites_ = 0;

  std::mutex dirMu_;  // guards madeDirs_ only
  std::set<std::string> madeDirs_;

  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> filesOK_{0};
};

std::unique_ptr<Installer> newInstaller(const std::string& dir, Installer::ChangeFn onChange,
                                        InstallerTuning tuning = {});

}  // namespace ostrel
