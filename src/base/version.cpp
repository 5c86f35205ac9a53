// The launcher version. A test build compiles this file again with
// OSTREL_LAUNCHER_VERSION_OVERRIDE to get an otherwise identical launcher of another version;
// its own object then wins over this one in the core library.
#include "build_config.h"

#ifdef OSTREL_LAUNCHER_VERSION_OVERRIDE
#define OSTREL_VERSION_TEXT OSTREL_LAUNCHER_VERSION_OVERRIDE
#else
#define OSTREL_VERSION_TEXT OSTREL_LAUNCHER_VERSION
#endif

namespace ostrel {
extern const char kLauncherVersion[];
extern const char kUserAgent[];
const char kLauncherVersion[] = OSTREL_VERSION_TEXT;
const char kUserAgent[] = "OstrelLauncher/" OSTREL_VERSION_TEXT;
}  // namespace ostrel
