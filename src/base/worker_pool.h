// A fixed pool of worker threads and a periodic ticker beside it, both stopped through a
// Context, for the engine's parallel stages (hashing, downloading).
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"

namespace ostrel {

// `count` threads each running `body` once, with a context that ends when the given one
// does or when stop() is called; bodies return when their work or that context ends.
class WorkerPool {
 public:
  // `body` runs on each of the pool's own threads.
  using Body = std::function<void(const Context&)>;

  WorkerPool(const Context& ctx, int count, Body body) : scope_(ctx.withCancel()) {
    threads_.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, body] { body(scope_); });
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for every body; it does not stop them first.
  ~WorkerPool() { wait(); }

  // Ends the pool's context: every body sees it done.
  void stop() const { scope_.cancel(); }
  // Blocks until every body has returned.
  void wait() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  const Context& context() const { return scope_; }

 private:
  Context scope_;
  std::vector<std::jthread> threads_;
};

// Calls `tick` every `period` on a thread of its own until stopped or destroyed; a stop
// wakes the thread at once, and no tick runs after stop() has returned.
class Ticker {
 public:
  // `tick` runs on the ticker's own thread.
  Ticker(std::chrono::milliseconds period, std::function<void()> tick)
      : stop_(Context::background().withCancel()), thread_([this, period, tick = std::move(tick)] {
          while (stop_.sleepFor(period)) tick();
        }) {}
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() { stop(); }

  void stop() {
    stop_.cancel();
    if (thread_.joinable()) thread_.join();
  }

 private:
  Context stop_;
  std::jthread thread_;
};

}  // namespace ostrel
