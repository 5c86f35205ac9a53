// The window mode's start-up and shutdown around a created window host.
#pragma once

#include "app/app.h"

namespace ostrel {

class WindowHost;
class Shell;

// Creates the App for the host, binds the page functions, shows the page, starts the watcher,
// runs the window until it closes, then shuts down (a running install is paused first).
void runWindow(WindowHost& host, Shell& shell, AppHooks hooks = {}, AppTuning tuning = {});

}  // namespace ostrel
