// The download speed limit shared by every download of the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/context.h"

namespace ostrel {

class Limiter {
 public:
  using Clock = std::chrono::steady_clock;
  // Megabytes (1,048,576 bytes) per second; 0 or less switches the limit off.
  void set(int64_t mbPerSecond);
  // Blocks until `n` bytes may be written; wakes early when ctx ends.
  void wait(int64_t n, const Context& ctx);
  // The arithmetic of one wait at time `now`: how long the writer must sleep.
  Clock::duration reserve(int64_t n, Clock::time_point now);

 private:
  std::mutex mu_;
  double rate_ = 0;       // bytes per second
  double allowance_ = 0;  // bytes that may be written now; negative while writers owe time
  Clock::time_point last_{};
};

// The process's one limiter; unlimited until set.
Limiter& dlLimiter();

}  // namespace ostrel
