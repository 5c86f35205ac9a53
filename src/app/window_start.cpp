/*
 * Runs the window's lifetime: applies the stored download limit, builds the App on a cancellable
 * context, binds, loads the page, starts the watcher, blocks in host.run() until close, then shuts
 * down.
 */
#include "app/window_start.h"

#include "app/page.h"
#include "base/log.h"
#include "installer/limiter.h"
#include "localdata/settings.h"
#include "sys/window_host.h"

namespace ostrel {

void runWindow(WindowHost& host, Shell& shell, AppHooks hooks, AppTuning tuning) {
  dlLimiter().set(getSettings()->limitMBs);
  Context appCtx = Context::background().withCancel();
  App app(&host, &shell, appCtx, std::move(tuning), std::move(hooks));
  app.adoptStoredFolder();
  app.bind();
  host.setHtml(buildPage());
  app.startWatcher();
  host.run();
  logLine("window: closed");
  app.shutdown();
}

}  // namespace ostrel
