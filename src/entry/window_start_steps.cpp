/*
 * Claims the single instance, lets the platform set its identity, cleans up and may hand over to
 * an installed copy, returning the instance only when this process keeps the window.
 */
#include "entry/window_start_steps.h"

#include <chrono>

#include "base/log.h"
#include "base/text.h"
#include "selfmanage/self_install.h"
#include "selfmanage/self_update.h"

namespace ostrel {

std::unique_ptr<SingleInstance> claimWindowStart(const std::vector<std::string>& args,
                                                 const std::function<void()>& onInstance) {
  // After a self-update's restart the old process may still hold the instance, so this waits up to
  // 15 s; otherwise it fails at once.
  auto wait = hasArgFold(args, "--updated") ? std::chrono::milliseconds(15000) : std::chrono::milliseconds(0);
  auto instance = singleInstance(wait);
  if (!instance) {
    logLine("another launcher is running; it was asked to come forward");
    return nullptr;
  }
  if (onInstance) onInstance();
  startupCleanup(args);
  // The installed copy must find the instance free: it is released just before the copy starts.
  if (selfInstallAtStart(
          args, [&instance] { instance.reset(); },
          [&instance] {
            // Retakes the instance without waiting when the installed copy did not take over.
            instance = singleInstance(std::chrono::milliseconds(0));
            return instance != nullptr;
          }))
    return nullptr;
  return instance;
}

}  // namespace ostrel
