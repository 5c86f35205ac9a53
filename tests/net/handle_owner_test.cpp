// The owner every backend handle goes through: each handle is closed exactly once, whichever
// way it leaves (scope, reset, move-assignment, close), and never after release.
#include <gtest/gtest.h>

#include <vector>

#include "sys/unique_handle.h"

namespace ostrel {
namespace {

std::vector<int> closed;  // handles closed, in order
bool closeFails = false;

struct CountingTraits {
  using Handle = int;
  static Handle invalid() { return 0; }
  static bool isValid(Handle h) { return h != 0; }
  static bool close(Handle h) {
    closed.push_back(h);
    return !closeFails;
  }
};
using Owned = UniqueHandle<CountingTraits>;

TEST(HandleOwner, ClosesEachHandleOnceWhicheverWayItLeaves) {
  closed.clear();
  closeFails = false;
  {
    Owned a(1), b(2);
    a = std::move(b);  // 1 goes now; 2 moves over and is not closed twice
    Owned c(std::move(a));
    c.reset(3);  // 2 goes
    Owned d(4);
    int raw = d.release();  // the caller's now: never closed by the owner
    EXPECT_EQ(raw, 4);
    Owned e(5);
    EXPECT_TRUE(e.close());
    EXPECT_FALSE(e.valid());
    EXPECT_TRUE(e.close());  // nothing held: nothing closed, nothing to report
  }                          // 3 goes with c; the moved-from owners close nothing
  EXPECT_EQ(closed, (std::vector<int>{1, 2, 5, 3}));
}

TEST(HandleOwner, CloseReportsAFailedCloseAndStillLetsGo) {
  closed.clear();
  closeFails = true;
  Owned a(7);
  EXPECT_FALSE(a.close());
  EXPECT_FALSE(a.valid());
  closeFails = false;
  a.reset();
  EXPECT_EQ(closed, (std::vector<int>{7}));
}

}  // namespace
}  // namespace ostrel
