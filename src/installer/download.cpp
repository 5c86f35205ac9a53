// The download scheduler: a pool for large files, sized by the channel or the user, and a
// fixed pool for small ones, so a long queue of small files never waits behind big ones.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/worker_pool.h"
#include "installer/job.h"
#include "installer/scratch.h"

namespace ostrel {
namespace {
// A job under 1 MiB goes to the small pool of 24 workers; e.g. a 512 KiB job is small, and one of
// exactly 1 MiB is large.
constexpr int64_t kSmallFile = 1 << 20;
constexpr int kSmallWorkers = 24;
}  // namespace

Status Installer::downloadAll(const Context& ctx, std::vector<Job>& jobs, int64_t workers) {
  Context scope = ctx.withCancel();
  // A workers value below 1 means 6, and requests above 16 are capped at 16.
  int64_t largeWorkers = workers < 1 ? 6 : std::min<int64_t>(workers, 16);

  std::vector<Job*> small, large;
  for (auto& j : jobs) (j.size < kSmallFile ? small : large).push_back(&j);

  std::mutex errMu;
  std::optional<Error> firstErr;

  StallWatch watch(tuning_.stallLimit, tuning_.stallCheck);

  int64_t total;
  {
    std::lock_guard lk(mu_);
    total = prog_.total;
  }
  // Every 250 ms the byte count becomes a smoothed speed. The first sample is taken as it is, and
  // later ones weigh 15%; e.g. 10 MB/s and a sample of 20 MB/s give 11.5 MB/s. The eta stays -1
  // while the speed is at most 1 KiB/s.
  Ticker ticker(
      std::chrono::milliseconds(250), [&, total, prevBytes = done_.load(),
                                       prevTime = std::chrono::steady_clock::now(), speed = 0.0]() mutable {
        auto t = std::chrono::steady_clock::now();
        int64_t cur = done_.load();
        double dt = std::chrono::duration<double>(t - prevTime).count();
        if (dt > 0) {
          double inst = static_cast<double>(cur - prevBytes) / dt;
          speed = speed == 0 ? inst : 0.85 * speed + 0.15 * inst;
        }
        int64_t files = filesOK_.load();
        int64_t eta = speed > 1024 ? static_cast<int64_t>(static_cast<double>(total - cur) / speed) : -1;
        set([&](Progress& p) {
          p.done = cur;
          p.speed = speed;
          p.filesDone = files;
          p.eta = eta;
        });
        prevTime = t;
        prevBytes = cur;
      });

  auto runPool = [&](std::vector<Job*>& list, std::atomic<size_t>& next, const Context& pool) {
    Scratch scratch;
    while (!pool.done()) {
      // The shared atomic index hands each job to exactly one worker of its pool.
      size_t i = next.fetch_add(1);
      if (i >= list.size()) return;
      Job& job = *list[i];
      auto r = fetchFile(scope, job, watch, scratch);
      // The first failure is kept, and cancelling scope makes the other fetches, which check it,
      // end as well.
      if (!r) {
        {
          std::lock_guard lk(errMu);
          if (!firstErr) firstErr = r.error();
        }
        scope.cancel();
        return;
      }
      filesOK_.fetch_add(static_cast<int64_t>(job.files.size()));
    }
  };
  std::atomic<size_t> nextSmall{0}, nextLarge{0};
  {
    // Idle workers change nothing, so only as many start as there are jobs for them.
    int nLarge = static_cast<int>(std::min<int64_t>(largeWorkers, static_cast<int64_t>(large.size())));
    int nSmall = static_cast<int>(std::min<int64_t>(kSmallWorkers, static_cast<int64_t>(small.size())));
    WorkerPool largePool(scope, nLarge, [&](const Context& c) { runPool(large, nextLarge, c); });
    WorkerPool smallPool(scope, nSmall, [&](const Context& c) { runPool(small, nextSmall, c); });
  }
  ticker.stop();

  Status result = ok();
  if (firstErr) {
    // A cancel or deadline seen by a fetch is reported as scope's own error rather than the
    // fetch's copy of it.
    result = firstErr->is(kCanceledTag) || firstErr->is(kDeadlineTag) ? fail(*scope.err()) : fail(*firstErr);
  } else if (auto e = ctx.err()) {
    result = fail(*e);
  }
  scope.cancel();
  return result;
}

}  // namespace ostrel
