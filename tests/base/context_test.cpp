/*
 * Checks that cancelling a context reaches every context derived from it, wakes a blocked sleepFor
 * early and leaves an error tagged kCanceledTag. It also checks that a timeout carries
 * kDeadlineTag and that an onCancel callback runs once, only while its handle is kept, and at once
 * when added to an already cancelled context.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/context.h"

namespace ostrel {
namespace {

TEST(Context, CancelReachesChildrenAndWakesSleepers) {
  Context root = Context::background().withCancel();
  Context child = root.withCancel().withCancel();
  std::atomic<bool> woke{false};
  std::thread t([&] {
    // sleepFor returns false when the wait is cut short by cancellation, so woke records an
    // interrupted sleep.
    bool slept = child.sleepFor(std::chrono::seconds(30));
    woke = !slept;
  });
  // Gives the thread time to enter its 30 s sleep, so the cancel interrupts a wait in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  root.cancel();
  t.join();  // returns long before 30 s
  EXPECT_TRUE(woke);
  ASSERT_TRUE(child.err());
  EXPECT_EQ(child.err()->message(), "context canceled");
  EXPECT_TRUE(child.err()->is(kCanceledTag));
  // A child made after the cancel is born cancelled.
  EXPECT_TRUE(root.withCancel().done());
}

TEST(Context, DeadlineAndCallbacks) {
  Context c = Context::background().withTimeout(std::chrono::milliseconds(10));
  EXPECT_FALSE(c.sleepFor(std::chrono::seconds(5)));
  ASSERT_TRUE(c.err());
  EXPECT_TRUE(c.err()->is(kDeadlineTag));

  Context d = Context::background().withCancel();
  int calls = 0;
  auto keep = d.onCancel([&] { ++calls; });
  {
    auto dropped = d.onCancel([&] { calls += 100; });
  }
  d.cancel();
  d.cancel();
  EXPECT_EQ(calls, 1);
  auto late = d.onCancel([&] { ++calls; });  // runs at once on a cancelled context
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace ostrel
