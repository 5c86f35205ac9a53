// The installer's sentinel errors, recognised by identity; their messages are tokens the
// page translates, so they travel unwrapped.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace ostrel {

extern const ErrorTag kPausedTag;
extern const ErrorTag kGameRunningTag;
extern const ErrorTag kNoSpaceTag;
extern const ErrorTag kBusyTag;

Error errPaused();       // "paused"
Error errGameRunning();  // "game-running"
// "busy": a run is already working on the folder, in this process or another.
Error errBusy();
// "no-space:<need>:<free>", need including the reserve.
Error errNoSpace(int64_t need, int64_t free);

}  // namespace ostrel
