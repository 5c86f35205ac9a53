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

namespace ostrel {

class Scratch;

// What the page shows during and after a run.
struct Progress {
  std::string Phase = "idle";  // idle scan download finish done error paused
  int64_t Done = 0;
  int64_t Total = 0;
  double Speed = 0;  // bytes per second, smoothed
  int64_t ETA = -1;  // seconds; -1 unknown
  int64_t FilesDone = 0;
  int64_t FilesTotal = 0;
  std::string Message;  // always empty
  std::string Error;
  std::string Version;
  bool Repair = false;
  int64_t Fixed = 0;
};
// The page's JSON form of a progress record.
std::string encodeProgress(const Progress& p);

// One file last seen intact.
struct FileRec {
  int64_t Size = 0;
  std::string SHA;
  int64_t MTime = 0;  // nanoseconds since 1970-01-01 UTC
};

// The install state kept in <game>/.ostrel/state.json.
struct LocalState {
  int64_t Schema = 1;
  std::string Version;
  std::string Build;
  std::string Exe;
  std::vector<std::string> Args;
  bool Complete = false;
  std::string Pending;
  std::map<std::string, FileRec> Files;
};

std::string statePath(const std::string& gameDir);
std::string dlDir(const std::string& gameDir);
// The state of a folder; a missing or unreadable file gives the fresh state. Records whose
// path could leave the game folder are dropped: the file is outside input.
LocalState loadState(const std::string& gameDir);
std::string encodeState(const LocalState& s);

// Encodes the same text as encodeState, keeping each record's text between calls: during a
// download the whole state is written again every few files, and re-encoding every record
// each time would cost time quadratic in the number of files.
class StateEncoder {
 public:
  std::string encode(const LocalState& s);

 private:
  struct Entry {
    FileRec rec;
    std::string text;
  };
  std::map<std::string, Entry> cache_;
  size_t lastSize_ = 0;
};
// Lenient decoding over `s`; what cannot be decoded keeps its value.
void decodeState(std::string_view bytes, LocalState& s);

// Timing of the retry pauses and the stall watchdog; tests shorten them.
struct InstallerTuning {
  std::chrono::milliseconds retryUnit{1000};  // pause before try n is min(n*n, 10) units
  std::chrono::milliseconds stallLimit{45000};
  std::chrono::milliseconds stallCheck{5000};
};

class Installer {
 public:
  using ChangeFn = std::function<void(Progress)>;

  Installer(std::string dir, ChangeFn onChange, InstallerTuning tuning = {});
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  const std::string& Dir() const { return dir_; }
  // The installed version; nullopt unless the state is complete with a version.
  std::optional<std::string> InstalledVersion();
  bool HasPartial();
  std::string ExePath();
  std::vector<std::string> Args();
  bool Running();
  Progress Snapshot();
  // Cancels the current run, which then ends "paused"; nothing without a run.
  void Pause();
  // Shows an error that kept a run from starting: phase "error" with `message`, other fields kept.
  void ReportError(const std::string& message);

  // Brings the folder to the manifest's content. Blocks until the run ends: no error,
  // errPaused, "busy", or the error that ended it.
  Status Run(const Context& ctx, const Channel& ch, const Manifest& m, int64_t workers, bool repair);

  // A copy of the in-memory install state (for callers that show or test it).
  LocalState StateCopy();

  // Removes what the install state records, the folders this empties, the part files, the
  // state and the game folder when nothing else is left: no error (also when some deletions
  // failed), "busy" while a run works on the folder, or errGameRunning (nothing deleted).
  Status Uninstall();

 private:
  struct Job;
  class StallWatch;

  Status run(const Context& ctx, const Manifest& m, int64_t workers, bool repair);
  void set(const std::function<void(Progress&)>& change);
  // Encodes under mu (held by the caller) and returns the text with its order number.
  std::pair<std::string, uint64_t> encodeStateLocked();
  // Writes an encoded state unless a newer one was written already; never under mu.
  Status writeState(const std::string& text, uint64_t seq);
  Status saveState();

  // Scan (scan.cpp).
  struct HashResult {
    std::vector<const ManifestFile*> failed;
    std::map<std::string, FileRec> passed;
  };
  Result<HashResult> hashAll(const Context& ctx, const std::vector<const ManifestFile*>& files, int64_t totalBytes);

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

  std::mutex saveMu_;  // serialises state writes; never taken before mu_ is released
  uint64_t savedSeq_ = 0;

  std::mutex dirMu_;  // guards madeDirs_ only
  std::set<std::string> madeDirs_;

  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> filesOK_{0};
};

std::unique_ptr<Installer> NewInstaller(const std::string& dir, Installer::ChangeFn onChange,
                                        InstallerTuning tuning = {});

}  // namespace ostrel
