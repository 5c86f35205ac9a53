// The launcher replacing its own executable E with a newer build named by the channel:
// download and check into E + ".new", swap by renames (E -> E + ".old", ".new" -> E), restart
// the new copy with "--updated", and remove the leftovers once the new copy runs.
//
// The new copy proves that it starts before the old build is given up: the old process,
// after closing its window and releasing the single-instance guard, waits for the new copy
// to write E + ".started" holding its process id. When the new copy exits or stays silent,
// the old process swaps its own build back, remembers the bad version and restarts itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "channel/channel.h"
#include "sys/process.h"

namespace ostrel {

struct AppHooks;

// Bounds and waits of the self-update; tests shorten them.
struct SelfUpdateTuning {
  // The download ends when no byte arrived for this long (checked every stallCheck).
  std::chrono::milliseconds stallLimit{45000};
  std::chrono::milliseconds stallCheck{1000};
  // Most bytes taken when the channel gives no positive size.
  int64_t unknownSizeCap = int64_t{512} << 20;
  // How long the old process waits for the new copy's "started" report.
  std::chrono::milliseconds startProof{30000};
};

// True when version text a is strictly newer than b (dot-separated decimal parts, missing
// and non-numeric parts count as 0).
bool versionNewer(std::string_view a, std::string_view b);

// Whether the channel offers a launcher worth installing: newer than `own` and, when a build
// failed to start before (`failed`), newer than that one too.
bool launcherOffered(const Channel& ch, std::string_view own, std::string_view failed);

// The arguments the new copy starts with: "--updated", then every argument exactly
// "--portable", in order.
std::vector<std::string> restartArgs(const std::vector<std::string>& args);

// A swapped-in build that runs and has yet to prove that it starts.
struct StartedUpdate {
  std::string exe;      // E
  std::string version;  // the channel's launcher version
  std::vector<std::string> restartArgs;
  std::unique_ptr<ChildProcess> child;
};

// Downloads, checks and swaps in the channel's launcher over `exe`, then starts it; `args`
// are this process's arguments (program name excluded). On error the files are as before
// (a failed swap may leave ".new" for the next start).
Result<StartedUpdate> selfUpdateAt(const Context& ctx, const Channel& ch,
                                   const std::function<void(int)>& progress, const std::string& exe,
                                   const std::vector<std::string>& args, const SelfUpdateTuning& tuning = {});

// selfUpdateAt for the running executable; on success the update is kept for
// finishSelfUpdate and the caller must end the process.
Status selfUpdate(const Context& ctx, const Channel& ch, std::function<void(int)> progress,
                  const std::vector<std::string>& args);

// Waits (up to `timeout`) for the new copy to report its start. Returns true when it did;
// otherwise undoes the swap, records the version as failed and restarts `exe`.
bool awaitNewSelf(StartedUpdate& u, std::chrono::milliseconds timeout);
// After the window closed and the single-instance guard is released: awaitNewSelf for the
// update selfUpdate started, if any.
void finishSelfUpdate();

// Deletes E + ".old" (up to `attempts` tries, `pause` apart: the old process may still hold
// it), then E + ".new" and a stale E + ".started" once.
void cleanupOldSelfAt(const std::string& exe, int attempts = 10,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(300));
void cleanupOldSelf();

// The new copy's report: writes E + ".started" with this process's id (never through a link).
Status announceStartedAt(const std::string& exe);
// Waits (up to `timeout`) until the old process took the report, then cleanupOldSelfAt.
void cleanupAfterAnnounceAt(const std::string& exe, std::chrono::milliseconds timeout);

// Start-up, after the single-instance guard: the leftovers of an earlier update go at once,
// unless this start is the restart of an update ("--updated"), which keeps ".old" until it
// has reported its start (reportUpdatedStart).
void startupCleanup(const std::vector<std::string>& args);
// Once the window exists: for an "--updated" start, the report and then, on a background
// thread, the clean-up.
void reportUpdatedStart(const std::vector<std::string>& args);

// Fills the App's self-update hooks for a launcher started with `args`.
void addSelfUpdateHooks(AppHooks& hooks, const std::vector<std::string>& args);

}  // namespace ostrel
