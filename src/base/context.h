// Cancellation context: cancel, deadline and a parent chain. Every blocking wait in the
// launcher takes one so that closing the window or pausing a run wakes it promptly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace ostrel {

extern const ErrorTag kCanceledTag;
extern const ErrorTag kDeadlineTag;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never cancelled.
  static Context background();

  // A child that is cancelled with its parent or by `cancel()`.
  Context withCancel() const;
  // A child that also ends at the deadline (or the parent's, whichever is earlier).
  Context withDeadline(Clock::time_point deadline) const;
  Context withTimeout(Clock::duration d) const { return withDeadline(Clock::now() + d); }

  // Cancels this context and all its children. Safe to call from any thread, many times.
  void cancel() const;
  // The same, with the message err() gives instead of "context canceled" (still carrying
  // kCanceledTag), for a canceller that knows why, such as the stall watchdog; `kind` is
  // the kind of that error.
  void cancel(std::string reason, ErrorKind kind = ErrorKind::Canceled) const;

  bool done() const;
  // The reason once done: "context canceled" (or the reason given to cancel) or "context
  // deadline exceeded".
  std::optional<Error> err() const;
  std::optional<Clock::time_point> deadline() const;

  // Sleeps up to `d`; returns false early when the context ends.
  bool sleepFor(Clock::duration d) const;

  // Registers a callback run once when the context is cancelled (not on deadline, which
  // waiters check themselves). Runs at once if already cancelled. The returned handle
  // unregisters on destruction.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&& o) noexcept {
      if (this != &o) {
        reset();
        node_ = std::move(o.node_);
      }
      return *this;
    }
    ~Registration() { reset(); }
    // Unregisters; once it returns the callback is not running and never will.
    void reset();

   private:
    friend class Context;
    struct Node;
    std::shared_ptr<Node> node_;
  };
  // `fn` runs on the thread that cancels (or at once on this one when already cancelled).
  Registration onCancel(std::function<void()> fn) const;

 private:
  struct State;
  struct Reason;
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace ostrel
