// Starts a helper program in the background and ends it (by its own id) when done.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sys/process.h"

namespace ostrel::test {

class Background {
 public:
  Background(const std::string& exe, const std::vector<std::string>& args) {
    if (auto c = startProcess(exe, args, std::string())) child_ = std::move(*c);
  }
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void stop() {
    if (!child_) return;
    child_->terminate();
    (void)child_->wait(std::chrono::seconds(10));
    child_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace ostrel::test
