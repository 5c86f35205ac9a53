// Settings held in memory for the media tests, counting the updates.
#pragma once

#include <memory>
#include <mutex>

#include "media/settings_access.h"

namespace ostrel::test {

// Keeps Settings as an immutable shared snapshot behind a mutex, and counts updates.
class MemSettings {
 public:
  // The callbacks capture this, so the MemSettings must outlive every copy of the access.
  SettingsAccess access() {
    SettingsAccess a;
    a.get = [this] {
      std::lock_guard g(mu_);
      return cur_;
    };
    a.update = [this](const std::function<void(Settings&)>& change) {
      std::lock_guard g(mu_);
      // Copies, changes and swaps in a snapshot, so one already returned by get never changes.
      auto next = std::make_shared<Settings>(*cur_);
      change(*next);
      cur_ = next;
      ++updates_;
    };
    return a;
  }
  std::shared_ptr<const Settings> get() {
    std::lock_guard g(mu_);
    return cur_;
  }
  // Replaces the snapshot without counting an update.
  void set(const Settings& s) {
    std::lock_guard g(mu_);
    cur_ = std::make_shared<Settings>(s);
  }
  int updates() {
    std::lock_guard g(mu_);
    return updates_;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const Settings> cur_ = std::make_shared<Settings>();
  int updates_ = 0;
};

}  // namespace ostrel::test
