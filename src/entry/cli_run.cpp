#include "entry/cli_run.h"

namespace ostrel {
// The install engine joins here; until then the command reports it plainly.
int runInstallCommand(CliOutput& out, const Context&, const Channel&, const Manifest&, const std::string&, bool,
                      int64_t) {
  out.line("ERROR install engine not available in this build");
  return 1;
}
}  // namespace ostrel
