// The window mode's start before any window exists, the same on every platform.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sys/single_instance.h"

namespace ostrel {

// Takes the single instance (waiting up to 15 s after a self-update's restart), runs
// `onInstance` (the platform's taskbar identity), removes an earlier self-update's leftovers
// and installs the launcher for the user unless it is portable. Null when this process must
// end: another launcher runs, or the installed copy was started and carries on.
std::unique_ptr<SingleInstance> claimWindowStart(const std::vector<std::string>& args,
                                                 const std::function<void()>& onInstance = {});

}  // namespace ostrel
