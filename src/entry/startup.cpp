#include "entry/startup.h"

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "entry/cli.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "localdata/texts.h"
#include "net/http_client.h"
#include "profile/machine.h"
#include "profile/suggest.h"
#include "selfmanage/full_uninstall.h"
#include "sys/console.h"
#include "sys/file.h"

namespace ostrel {

int launcherMain(const std::vector<std::string>& args, WindowModeFn window, DialogsFn dialogs) {
  std::string data = dataDir();
  (void)makeDirs(data);
  openLogFile(joinPath(data, "launcher.log"));
  logf("Ostrel launcher %s args=%s", kLauncherVersion, listText(args).c_str());

  loadSettings();
  // Suggestions are set here, before any other thread exists, and only read afterwards.
  GfxSuggestion gfx = suggestGfx();
  setSuggestions({uiLanguage(), gfx.level, gfx.gpu});
  logf("suggest lang=%s gfx=%d gpu=%s ram=%llu MB", suggestions().lang.c_str(), suggestions().gfx,
       quote(suggestions().gpu).c_str(), static_cast<unsigned long long>(totalRAM() >> 20));

  // A missing, broken or foreign language is repaired, which also writes the first settings
  // file of a fresh installation.
  if (!validLang(getSettings()->lang)) {
    std::string lang = getSettings()->setupDone ? "en" : suggestions().lang;
    updateSettings([&lang](Settings& s) { s.lang = lang; });
  }
  // The language of native message boxes for the rest of this run.
  const std::string chosenLang = getSettings()->lang;

  if (!args.empty() && args[0] == "--cli") {
    attachConsole();
    return runCLI(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (hasArgFold(args, "--uninstall")) {
    auto boxes = dialogs ? dialogs() : basicDialogs();
    uninstallAll(chosenLang, *boxes);
    return 0;
  }
  if (window) return window(args, chosenLang);
  // A build without a window host says so rather than exit silently.
  logLine("window mode is not available in this build; use --cli");
  attachConsole();
  writeStdout("window mode is not available in this build; use --cli\n");
  return 0;
}

}  // namespace ostrel
