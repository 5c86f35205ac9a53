// The download scheduler: a pool for large files, sized by the channel or the user, and a
// fixed pool for small ones, so a long queue of small files never waits behind big ones.
#include <algorithm>
#include <thread>

#include "installer/job.h"
#include "installer/scratch.h"

namespace ostrel {
namespace {
constexpr int64_t kSmallFile = 1 << 20;
constexpr int kSmallWorkers = 24;
}  // namespace

Status Installer::downloadAll(const Context& ctx, std::vector<Job>& jobs, int64_t workers) {
  Context scope = ctx.withCancel();
  int64_t largeWorkers = workers < 1 ? 6 : std::min<int64_t>(workers, 16);

  std::vector<Job*> small, large;
  for (auto& j : jobs) (j.size < kSmallFile ? small : large).push_back(&j);

  std::mutex errMu;
  std::optional<Error> firstErr;

  StallWatch watch(tuning_.stallLimit, tuning_.stallCheck);

  int64_t total;
  {
    std::lock_guard lk(mu_);
    total = prog_.Total;
  }
  Context stopTicker = Context::background().withCancel();
  std::thread ticker([&, total] {
    int64_t prevBytes = done_.load();
    auto prevTime = std::chrono::steady_clock::now();
    double speed = 0;
    while (stopTicker.sleepFor(std::chrono::milliseconds(250))) {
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
        p.Done = cur;
        p.Speed = speed;
        p.FilesDone = files;
        p.ETA = eta;
      });
      prevTime = t;
      prevBytes = cur;
    }
  });

  auto runPool = [&](std::vector<Job*>& list, std::atomic<size_t>& next) {
    Scratch scratch;
    for (;;) {
      if (scope.done()) return;
      size_t i = next.fetch_add(1);
      if (i >= list.size()) return;
      Job& job = *list[i];
      auto r = fetchFile(scope, job, watch, scratch);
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
  std::vector<std::thread> pool;
  // Idle workers change nothing, so only as many start as there are jobs for them.
  int64_t nLarge = std::min<int64_t>(largeWorkers, static_cast<int64_t>(large.size()));
  int64_t nSmall = std::min<int64_t>(kSmallWorkers, static_cast<int64_t>(small.size()));
  for (int64_t i = 0; i < nLarge; ++i) pool.emplace_back([&] { runPool(large, nextLarge); });
  for (int64_t i = 0; i < nSmall; ++i) pool.emplace_back([&] { runPool(small, nextSmall); });
  for (auto& t : pool) t.join();
  stopTicker.cancel();
  ticker.join();

  Status result = ok();
  if (firstErr) {
    result = firstErr->is(kCanceledTag) || firstErr->is(kDeadlineTag) ? fail(*scope.err()) : fail(*firstErr);
  } else if (auto e = ctx.err()) {
    result = fail(*e);
  }
  scope.cancel();
  return result;
}

}  // namespace ostrel
