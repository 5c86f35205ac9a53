// Test helper standing in for the launcher's window-mode start: takes the single instance,
// runs the self-install steps and reports to the file named by SELFINST_OUT what happened:
// "home <args>" when it runs as the installed copy, "another" when the instance was taken,
// "in-place" when it carries on where it was started, "handed-over" after the installed copy
// reported while this process still ran.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "selfmanage/self_install.h"
#include "sys/env.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/single_instance.h"

#ifdef _WIN32
#include <objbase.h>

#include "sys/wide.h"
#endif

namespace {
void report(const std::string& line) {
  std::string out = ostrel::getEnv("SELFINST_OUT");
  auto old = ostrel::readFile(out);
  (void)ostrel::writeFile(out, (old ? *old : std::string()) + line + "\n");
}

int probe(const std::vector<std::string>& args) {
  using namespace ostrel;
  auto instance = singleInstance(std::chrono::milliseconds(0));
  if (!instance) {
    report("another");
    return 4;
  }
  if (samePathText(cleanPath(selfPath()), cleanPath(homeExe()))) {
    std::string line = "home";
    for (auto& a : args) line += " " + a;
    report(line);
    return 0;
  }
  bool end = selfInstallAtStart(
      args, [&instance] { instance.reset(); },
      [&instance] {
        instance = singleInstance(std::chrono::milliseconds(0));
        return instance != nullptr;
      });
  if (!end) {
    report("in-place");
    return 3;
  }
  // Stay alive until the installed copy has made its own instance check.
  for (int i = 0; i < 600; ++i) {
    auto text = readFile(getEnv("SELFINST_OUT"));
    if (text && (text->find("home") != std::string::npos || text->find("another") != std::string::npos))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  report("handed-over");
  return 0;
}
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // as the launcher's entry does
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ostrel::narrow(argv[i]));
  return probe(args);
}
#else
int main(int argc, char** argv) { return probe(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
