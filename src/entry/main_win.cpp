#include <windows.h>
#include <objbase.h>

#include "entry/startup.h"
#include "entry/window_mode.h"
#include "sys/utf8_main.h"

namespace {
int entry(const std::vector<std::string>& args) {
  // This thread runs the window, its message loop and every page call: a single-threaded
  // apartment, before any of our code runs.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return ostrel::launcherMain(args, ostrel::runWindowMode);
}
}  // namespace

OSTREL_UTF8_MAIN(entry)
