/*
 * Defines the installer's four sentinel tags and the errors that carry them. Callers test an error
 * with is() against a tag, and the no-space message packs both byte counts, e.g.
 * "no-space:5000:1200".
 */
#include "installer/errors.h"

#include "base/text.h"

namespace ostrel {

const ErrorTag kPausedTag{"paused", ErrorKind::Paused};
const ErrorTag kGameRunningTag{"game-running", ErrorKind::GameRunning};
const ErrorTag kNoSpaceTag{"no-space", ErrorKind::NoSpace};
const ErrorTag kBusyTag{"busy", ErrorKind::Busy};

Error errPaused() { return Error(&kPausedTag, "paused"); }
Error errGameRunning() { return Error(&kGameRunningTag, "game-running"); }
Error errBusy() { return Error(&kBusyTag, "busy"); }
Error errNoSpace(int64_t need, int64_t free) {
  return Error(&kNoSpaceTag,
               strf("no-space:%lld:%lld", static_cast<long long>(need), static_cast<long long>(free)));
}

}  // namespace ostrel
