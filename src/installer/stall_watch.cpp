/*
 * A single background thread wakes each check interval and cancels the scope of every registered
 * transfer whose last data is older than the limit, removing it from the list. Transfers call
 * touch as data arrives. The list is guarded by mu_, while lastData is read without it. The
 * destructor sets stop_ under the lock, then joins the thread.
 */
#include <algorithm>

#include "base/text.h"
#include "installer/stall_watch.h"

namespace ostrel {

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StallWatch::Entry::touch() { lastData.store(steadyNowNs(), std::memory_order_relaxed); }

StallWatch::StallWatch(std::chrono::milliseconds limit, std::chrono::milliseconds check)
    : limit_(limit), check_(check), thread_([this] { loop(); }) {}

StallWatch::~StallWatch() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void StallWatch::add(Entry* e) {
  // Stamped before registering, so a new entry is not judged against a zero time.
  e->touch();
  std::lock_guard lk(mu_);
  entries_.push_back(e);
}

void StallWatch::remove(Entry* e) {
  std::lock_guard lk(mu_);
  std::erase(entries_, e);
}

std::string StallWatch::stallText() const {
  auto ms = static_cast<long long>(limit_.count());
  // A limit of 30000 gives "30 s"; 1500 gives "1500 ms".
  if (ms % 1000 == 0) return strf("network timeout: no data for %lld s", ms / 1000);
  return strf("network timeout: no data for %lld ms", ms);
}

void StallWatch::loop() {
  std::unique_lock lk(mu_);
  while (!stop_) {
    // The predicate lets the destructor end the wait early instead of waiting out the interval.
    cv_.wait_for(lk, check_, [this] { return stop_; });
    if (stop_) break;
    int64_t now = steadyNowNs();
    int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
    // Cancelling only wakes the transfer; the attempt removes its own entry afterwards.
    std::erase_if(entries_, [&](Entry* e) {
      // An age exactly equal to the limit is not yet a stall.
      if (now - e->lastData.load(std::memory_order_relaxed) <= limit) return false;
      // Said the way a transport timeout is, so the page shows it as a network problem.
      e->scope.cancel(stallText(), ErrorKind::Network);
      // Removing the entry means a stalled transfer is cancelled only once.
      return true;
    });
  }
}

}  // namespace ostrel
