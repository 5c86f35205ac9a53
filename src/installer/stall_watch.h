// The watchdog of stalled transfers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"

namespace ostrel {

// One thread watches every transfer of a download: a transfer with no data for longer than
// the limit has its request scope cancelled, with the words and kind of a transport timeout.
// Used by the installer and by the launcher's own update.
class StallWatch {
 public:
  struct Entry {
    std::atomic<int64_t> lastData{0};  // steady-clock nanoseconds
    Context scope;
    explicit Entry(Context c) : scope(std::move(c)) {}
    void touch();
  };
  StallWatch(std::chrono::milliseconds limit, std::chrono::milliseconds check);
  ~StallWatch();
  void add(Entry* e);
  void remove(Entry* e);

  // Why a transfer was ended, in the words of a transport timeout.
  std::string stallText() const;

 private:
  void loop();
  std::chrono::milliseconds limit_, check_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<Entry*> entries_;
  std::thread thread_;
};

// Steady-clock nanoseconds, the watchdog's time base.
int64_t steadyNowNs();

}  // namespace ostrel
