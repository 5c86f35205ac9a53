#include "entry/startup.h"
#include "entry/window_mode.h"
#include "sys/dialogs_gtk.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ostrel::launcherMain(args, ostrel::runWindowMode, ostrel::gtkDialogs);
}
