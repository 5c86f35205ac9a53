#include <windows.h>

#include "entry/startup.h"
#include "sys/wide.h"

// Unicode entry: arguments arrive as UTF-16 and become UTF-8 here.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ostrel::narrow(argv[i]));
  return ostrel::launcherMain(args);
}
