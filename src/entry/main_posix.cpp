/*
 * Starts the launcher with the window mode and dialogs from the loaded window module.
 */
#include "entry/startup.h"
#include "entry/window_module.h"
#include "sys/utf8_main.h"

namespace {
int entry(const std::vector<std::string>& args) {
  return ostrel::launcherMain(args, ostrel::runLoadedWindowMode, ostrel::loadedDialogs);
}
}  // namespace

OSTREL_UTF8_MAIN(entry)
