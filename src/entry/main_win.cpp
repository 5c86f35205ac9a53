#include <windows.h>
#include <objbase.h>

#include "entry/startup.h"
#include "entry/window_mode.h"
#include "sys/wide.h"

// Unicode entry: arguments arrive as UTF-16 and become UTF-8 here.
int wmain(int argc, wchar_t** argv) {
  // This thread runs the window, its message loop and every page call: a single-threaded
  // apartment, before any of our code runs.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ostrel::narrow(argv[i]));
  return ostrel::launcherMain(args, ostrel::runWindowMode);
}
