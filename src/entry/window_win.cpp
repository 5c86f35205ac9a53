// The Windows window mode: single instance, the taskbar identity, the frameless window with
// its web view, and the App.
#include <windows.h>

#include "app/app.h"
#include "app/window_start.h"
#include "base/log.h"
#include "base/text.h"
#include "entry/window_mode.h"
#include "entry/window_start_steps.h"
#include "localdata/texts.h"
#include "selfmanage/self_update.h"
#include "selfmanage/hooks.h"
#include "sys/env.h"
#include "sys/game_window.h"
#include "sys/shell_win.h"
#include "sys/single_instance.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"
#include "sys/window_host.h"

namespace ostrel {

namespace {
constexpr const char* kRuntimeDownload = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
constexpr const char* kAutoplay = " --autoplay-policy=no-user-gesture-required";

// The runtime reads its extra switches from the environment when it starts: the page may then
// start its background video and music without a click.
void allowAutoplay() {
  std::string joined = getEnv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS") + kAutoplay;
  std::string v(trimSpace(joined));
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", widen(v).c_str());
}
}  // namespace

int runWindowMode(const std::vector<std::string>& args, const std::string& lang) {
  auto instance = claimWindowStart(args, setAppID);
  if (!instance) return 0;

  auto [sw, sh] = screenSize();
  auto [w, h] = windowSize(systemDPI(), sw, sh);
  allowAutoplay();
  WindowOptions opts;
  opts.title = kWindowTitle;
  opts.width = w;
  opts.height = h;
  opts.appId = kAppUserModelId;
  opts.debug = !getEnv("OSTREL_LAUNCHER_DEBUG").empty();
  auto host = createWindowHost(opts);
  if (!host) {
    logf("window: %s", host.error().message().c_str());
    if (messageBox(nullptr, textsFor(lang)["webview_missing"], kWindowTitle, MB_YESNO | MB_ICONWARNING) ==
        IDYES)
      WinShell(nullptr).openURL(kRuntimeDownload);
    return 0;
  }
  WindowHost* hp = host->get();
  reportUpdatedStart(args);
  makeFrameless(hp->nativeHandle(), w, h);
  WinShell shell(hp->nativeHandle());
  AppHooks hooks;
  addSelfInstallHooks(hooks);
  hooks.retitleGame = [](int64_t pid, const std::string& title) { retitleGameWindow(pid, title); };
  addSelfUpdateHooks(hooks, args);
  runWindow(*hp, shell, std::move(hooks));
  host->reset();
  instance.reset();  // a self-updated copy waits for the instance
  finishSelfUpdate();
  return 0;
}

}  // namespace ostrel
