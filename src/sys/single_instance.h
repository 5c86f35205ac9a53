// One launcher per user session. The first launcher holds a lock; a later start asks it to
// present its window and ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel {

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Called (on a background thread) when a later start asks for the window; replaceable,
  // null to ignore such requests.
  virtual void onPresent(std::function<void()> fn) = 0;
};

// The guard when this process is the only launcher, waiting up to `wait` for an earlier one
// to end; null when another launcher runs (it was asked to present its window). Destroying
// the guard releases the instance.
std::unique_ptr<SingleInstance> singleInstance(std::chrono::milliseconds wait);

}  // namespace ostrel
