// The Linux window mode: single instance, the GTK window with its web view, and the App.
#include <gtk/gtk.h>

#include <cstdlib>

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
#include "sys/shell_gtk.h"
#include "sys/single_instance.h"
#include "sys/window_host.h"

namespace ostrel {

namespace {
constexpr const char* kTitle = "Ostrel: Pyreclash";
// The desktop identity: GTK's program name becomes the window class, which a desktop entry
// names as its StartupWMClass.
constexpr const char* kAppId = "ostrel-pyreclash-launcher";

std::pair<int, int> screenAndDpi(int& dpi) {
  dpi = 96;
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return {1920, 1080};
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  // GTK sizes windows in logical pixels: the scale factor is already applied to the geometry.
  return {r.width, r.height};
}
}  // namespace

int runWindowMode(const std::vector<std::string>& args, const std::string& lang) {
  // The developer switch is decided before any WebKit object exists: without it no inspector
  // port may open, whatever the environment asks.
  const bool debug = !getEnv("OSTREL_LAUNCHER_DEBUG").empty();
  if (!debug) {
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  g_set_prgname(kAppId);
  g_set_application_name(kTitle);
  if (!gtk_init_check(nullptr, nullptr)) {
    logLine("window: no display");
    std::fputs("Ostrel: Pyreclash: no display for the launcher window; use --cli\n", stderr);
    return 0;
  }

  auto instance = claimWindowStart(args);
  if (!instance) return 0;

  int dpi = 96;
  auto [sw, sh] = screenAndDpi(dpi);
  auto [w, h] = windowSize(dpi, sw, sh);
  WindowOptions opts;
  opts.title = kTitle;
  opts.width = w;
  opts.height = h;
  opts.appId = kAppId;
  opts.debug = debug;
  // With the developer switch a WebDriver may drive this window; the driver starts us with
  // only the arguments its session names, so the switch alone decides.
  opts.automation = debug;
  auto host = createWindowHost(opts);
  if (!host) {
    logf("window: %s", host.error().message().c_str());
    GtkShell shell(nullptr);
    if (askYesNo(nullptr, kTitle, textsFor(lang)["webview_missing"])) shell.openURL("https://webkitgtk.org/");
    return 0;
  }
  WindowHost* hp = host->get();
  reportUpdatedStart(args);
  instance->onPresent([hp] {
    logLine("window: another start asked this window to come forward");
    hp->dispatch([hp] {
      hp->restore();
      hp->bringToFront();
    });
  });
  GtkShell shell(hp->nativeHandle());
  AppHooks hooks;
  addSelfInstallHooks(hooks);
  hooks.retitleGame = [](int64_t pid, const std::string& title) { retitleGameWindow(pid, title); };
  addSelfUpdateHooks(hooks, args);
  runWindow(*hp, shell, std::move(hooks));
  instance->onPresent(nullptr);
  host->reset();
  instance.reset();  // a self-updated copy waits for the instance
  finishSelfUpdate();
  return 0;
}

}  // namespace ostrel
