#include "entry/startup.h"
#include "entry/window_mode.h"
#include "sys/dialogs_gtk.h"
#include "sys/utf8_main.h"

namespace {
int entry(const std::vector<std::string>& args) {
  return ostrel::launcherMain(args, ostrel::runWindowMode, ostrel::gtkDialogs);
}
}  // namespace

OSTREL_UTF8_MAIN(entry)
