/*
 * Implements cancellation contexts as shared State nodes linked from child to parent. Cancelling a
 * node marks it under its mutex, takes its callbacks and child list, wakes sleepers, runs the
 * callbacks outside the state lock, then recurses into each live child with the same reason.
 * Deadlines are copied into children when they are made and checked on demand by err() and
 * sleepFor, never fired by a timer. Each Registration node has its own mutex so reset() can wait
 * out a callback that is already running.
 */
#include "base/context.h"

#include <algorithm>

namespace ostrel {

const ErrorTag kCanceledTag{"context canceled", ErrorKind::Canceled};
const ErrorTag kDeadlineTag{"context deadline exceeded", ErrorKind::Canceled};

struct Context::Registration::Node {
  std::mutex mu;  // held while fn runs, so unregistering waits for a running callback
  std::function<void()> fn;
  // Weak, so a registration that outlives its context does not keep the state alive; reset() then
  // skips the list removal.
  std::weak_ptr<Context::State> owner;
};

// What a canceller said: the text err() gives and its kind.
struct Context::Reason {
  std::string text;
  ErrorKind kind;
};

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  std::shared_ptr<const Reason> reason;  // set by cancel(reason), passed to children
  std::optional<Clock::time_point> deadline;
  // Children hold their parent strongly while parents hold children only weakly, so a chain stays
  // alive from the leaf up.
  std::shared_ptr<State> parent;
  std::vector<std::weak_ptr<State>> children;
  std::vector<std::shared_ptr<Registration::Node>> callbacks;

  void cancelTree(const std::shared_ptr<const Reason>& why) {
    std::vector<std::shared_ptr<Registration::Node>> fns;
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lk(mu);
      // Later cancels return here, so the first reason sticks and each callback runs at most once.
      if (cancelled) return;
      cancelled = true;
      reason = why;
      fns.swap(callbacks);
      kids.swap(children);
    }
    cv.notify_all();
    // Runs with the state lock released, so a callback may call err() on this context; the node
    // lock is what reset() waits on.
    for (auto& n : fns) {
      std::lock_guard nl(n->mu);
      if (n->fn) n->fn();
    }
    for (auto& w : kids)
      if (auto k = w.lock()) k->cancelTree(why);
  }
};

void Context::Registration::reset() {
  if (!node_) return;
  // Once cancelTree has taken the list the erase finds nothing; locking node_->mu below then waits
  // for a callback cancelTree is running.
  if (auto owner = node_->owner.lock()) {
    std::lock_guard lk(owner->mu);
    auto& v = owner->callbacks;
    v.erase(std::remove(v.begin(), v.end(), node_), v.end());
  }
  {
    std::lock_guard nl(node_->mu);
    node_->fn = nullptr;
  }
  node_.reset();
}

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  child->parent = s_;
  bool parentCancelled;
  std::shared_ptr<const Reason> why;
  {
    std::lock_guard lk(s_->mu);
    // The child starts with the parent's deadline; withDeadline can only move it earlier.
    child->deadline = s_->deadline;
    parentCancelled = s_->cancelled;
    why = s_->reason;
    if (!parentCancelled) {
      // Drop children that are gone so long-lived parents do not grow without bound.
      auto& c = s_->children;
      c.erase(std::remove_if(c.begin(), c.end(), [](auto& w) { return w.expired(); }), c.end());
      c.push_back(child);
    }
  }
  // A child of an already-cancelled parent is cancelled at once with the parent's reason and never
  // joins the parent's list.
  if (parentCancelled) child->cancelTree(why);
  return Context(child);
}

Context Context::withDeadline(Clock::time_point deadline) const {
  Context c = withCancel();
  std::lock_guard lk(c.s_->mu);
  // With a parent deadline 5 s away, withTimeout(10 s) keeps 5 s and withTimeout(2 s) sets 2 s.
  if (!c.s_->deadline || deadline < *c.s_->deadline) c.s_->deadline = deadline;
  return c;
}

void Context::cancel() const { s_->cancelTree(nullptr); }

void Context::cancel(std::string reason, ErrorKind kind) const {
  s_->cancelTree(std::make_shared<const Reason>(Reason{std::move(reason), kind}));
}

bool Context::done() const { return err().has_value(); }

std::optional<Error> Context::err() const {
  std::lock_guard lk(s_->mu);
  if (s_->cancelled) {
    // A given reason keeps kCanceledTag, so is(kCanceledTag) still holds, but carries the
    // canceller's kind and text.
    if (s_->reason) return Error(&kCanceledTag, s_->reason->kind, s_->reason->text);
    return Error(&kCanceledTag, kCanceledTag.name);
  }
  // Reaching the deadline is seen only here and in sleepFor; it does not set cancelled, run
  // callbacks or cascade.
  if (s_->deadline && Clock::now() >= *s_->deadline) return Error(&kDeadlineTag, kDeadlineTag.name);
  return std::nullopt;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::lock_guard lk(s_->mu);
  return s_->deadline;
}

bool Context::sleepFor(Clock::duration d) const {
  auto until = Clock::now() + d;
  std::unique_lock lk(s_->mu);
  auto limit = until;
  if (s_->deadline && *s_->deadline < limit) limit = *s_->deadline;
  // Wakes on cancel or at the earlier of until and the deadline; true only when the whole duration
  // passed, so hitting the deadline first gives false.
  s_->cv.wait_until(lk, limit, [&] { return s_->cancelled; });
  if (s_->cancelled) return false;
  return Clock::now() >= until;
}

Context::Registration Context::onCancel(std::function<void()> fn) const {
  Registration r;
  r.node_ = std::make_shared<Registration::Node>();
  r.node_->owner = s_;
  bool runNow = false;
  {
    std::lock_guard lk(s_->mu);
    if (s_->cancelled)
      runNow = true;
    else {
      r.node_->fn = std::move(fn);
      s_->callbacks.push_back(r.node_);
    }
  }
  // When already cancelled, fn runs here and the returned handle's node has no fn and is in no
  // list, so reset() has nothing to stop.
  if (runNow) fn();
  return r;
}

}  // namespace ostrel
