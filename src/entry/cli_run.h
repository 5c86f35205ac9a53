// The install and repair commands of the command line, after the channel and manifest
// passed their checks.
#pragma once
#include <cstdint>
#include <string>

#include "base/context.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "entry/cli_output.h"

namespace ostrel {
int runInstallCommand(CliOutput& out, const Context& work, const Channel& ch, const Manifest& m,
                      const std::string& dir, bool repair, int64_t stopAfterMB);
}  // namespace ostrel
