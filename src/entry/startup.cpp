#include "entry/startup.h"

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "entry/cli.h"
#include "localdata/folders.h"
#include "net/http_client.h"
#include "sys/console.h"
#include "sys/file.h"

namespace ostrel {

namespace {
bool hasArgFold(const std::vector<std::string>& args, std::string_view word) {
  for (auto& a : args)
    if (equalFold(a, word)) return true;
  return false;
}
}  // namespace

int launcherMain(const std::vector<std::string>& args) {
  std::string data = dataDir();
  (void)makeDirs(data);
  openLogFile(joinPath(data, "launcher.log"));
  logf("Ostrel launcher %s args=%s", kLauncherVersion, listText(args).c_str());

  if (!args.empty() && args[0] == "--cli") {
    attachConsole();
    return runCLI(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (hasArgFold(args, "--uninstall")) {
    logLine("full uninstall is not available in this build");
    return 0;
  }
  // The window joins in a later step; say so rather than exit silently.
  logLine("window mode is not available in this build; use --cli");
  attachConsole();
  writeStdout("window mode is not available in this build; use --cli\n");
  return 0;
}

}  // namespace ostrel
