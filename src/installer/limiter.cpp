#include "installer/limiter.h"

namespace ostrel {

void Limiter::set(int64_t mbPerSecond) {
  std::lock_guard lk(mu_);
  rate_ = mbPerSecond > 0 ? static_cast<double>(mbPerSecond) * 1024 * 1024 : 0;
  allowance_ = 0;
  last_ = Clock::now();
}

Limiter::Clock::duration Limiter::reserve(int64_t n, Clock::time_point now) {
  std::lock_guard lk(mu_);
  if (rate_ <= 0) return {};
  allowance_ += std::chrono::duration<double>(now - last_).count() * rate_;
  // At most a quarter second's worth may be written in a burst after an idle spell.
  if (allowance_ > 0.25 * rate_) allowance_ = 0.25 * rate_;
  last_ = now;
  allowance_ -= static_cast<double>(n);
  if (allowance_ >= 0) return {};
  return std::chrono::nanoseconds(static_cast<int64_t>(-allowance_ / rate_ * 1e9));
}

void Limiter::wait(int64_t n, const Context& ctx) {
  auto pause = reserve(n, Clock::now());
  if (pause > Clock::duration::zero()) ctx.sleepFor(pause);
}

Limiter& dlLimiter() {
  static Limiter* l = new Limiter();  // lives for the whole process
  return *l;
}

}  // namespace ostrel
