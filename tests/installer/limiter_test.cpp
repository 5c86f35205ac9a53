#include <gtest/gtest.h>

#include "installer/limiter.h"

namespace ostrel {
namespace {

using namespace std::chrono;
using Clock = Limiter::Clock;

int64_t ns(Clock::duration d) { return duration_cast<nanoseconds>(d).count(); }

TEST(Limiter, UnlimitedNeverWaits) {
  Limiter l;
  auto t = Clock::now();
  EXPECT_EQ(ns(l.reserve(100 << 20, t)), 0);
  l.set(0);
  EXPECT_EQ(ns(l.reserve(100 << 20, t + seconds(1))), 0);
  l.set(-5);
  EXPECT_EQ(ns(l.reserve(100 << 20, t + seconds(2))), 0);
}

TEST(Limiter, QuarterSecondBurstThenPacedAtRate) {
  Limiter l;
  l.set(2);                           // 2,097,152 bytes per second
  auto t0 = Clock::now() + hours(1);  // a long idle spell: the allowance is capped
  // 524,288 bytes (a quarter second's worth) pass without a pause...
  EXPECT_EQ(ns(l.reserve(262144, t0)), 0);
  EXPECT_EQ(ns(l.reserve(262144, t0)), 0);
  // ...the next chunk owes 262,144 / 2,097,152 s = 125 ms.
  EXPECT_EQ(ns(l.reserve(262144, t0)), 125000000);
  // A second writer at the same moment sleeps for the debt after its own request.
  EXPECT_EQ(ns(l.reserve(262144, t0)), 250000000);
  // 250 ms later the debt is paid: only the new request is owed.
  EXPECT_EQ(ns(l.reserve(262144, t0 + milliseconds(250))), 125000000);
}

TEST(Limiter, SixteenWritersStayAtTheRate) {
  Limiter l;
  l.set(2);
  // Simulate writers that each sleep for what they are told: total bytes over the span.
  auto start = Clock::now() + hours(1);
  std::vector<Clock::time_point> ready(16, start);
  int64_t bytes = 0;
  Clock::time_point end = start + seconds(10);
  for (int step = 0; step < 100000; ++step) {
    size_t w = static_cast<size_t>(std::min_element(ready.begin(), ready.end()) - ready.begin());
    if (ready[w] >= end) break;
    ready[w] += l.reserve(262144, ready[w]);
    if (ready[w] <= end) bytes += 262144;
  }
  double rate = static_cast<double>(bytes) / 10.0;
  EXPECT_NEAR(rate, 2097152.0, 2097152.0 * 0.05 + 524288 / 10.0);
}

TEST(Limiter, SettingZeroDuringADownloadStopsTheWaits) {
  Limiter l;
  l.set(1);
  auto t = Clock::now();
  EXPECT_GT(ns(l.reserve(10 << 20, t)), 0);
  l.set(0);
  EXPECT_EQ(ns(l.reserve(10 << 20, t)), 0);
}

}  // namespace
}  // namespace ostrel
