/*
 * Checks WorkerPool and Ticker. A pool runs its function on the given number of threads, each with
 * a context below the parent's, so the parent's cancel stops them all and the destructor joins
 * them. stop ends only the pool's own context. Once Ticker::stop returns, no further tick runs.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ostrel {
namespace {

TEST(WorkerPool, EveryWorkerRunsAndTheParentsCancelReachesThem) {
  Context parent = Context::background().withCancel();
  std::atomic<int> started{0}, sawStop{0};
  {
    WorkerPool pool(parent, 3, [&](const Context& c) {
      ++started;
      // Bounded: the cancel below ends the wait long before this limit.
      for (int i = 0; i < 10000 && !c.done(); ++i) c.sleepFor(std::chrono::milliseconds(10));
      if (c.done()) ++sawStop;
    });
    while (started.load() < 3) std::this_thread::yield();
    parent.cancel();
  }  // the destructor waits for all three
  EXPECT_EQ(started.load(), 3);
  EXPECT_EQ(sawStop.load(), 3);
}

TEST(WorkerPool, StopEndsOnlyThePoolsOwnContext) {
  Context parent = Context::background().withCancel();
  WorkerPool pool(parent, 2, [](const Context& c) {
    for (int i = 0; i < 10000 && !c.done(); ++i) c.sleepFor(std::chrono::milliseconds(10));
  });
  pool.stop();
  pool.wait();
  EXPECT_TRUE(pool.context().done());
  EXPECT_FALSE(parent.done());
}

TEST(Ticker, NoTickAfterStopReturns) {
  std::atomic<int> ticks{0};
  Ticker t(std::chrono::milliseconds(1), [&] { ++ticks; });
  while (ticks.load() < 3) std::this_thread::yield();
  t.stop();
  int after = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.load(), after);
}

}  // namespace
}  // namespace ostrel
