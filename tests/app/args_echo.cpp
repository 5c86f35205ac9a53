// Test helper standing in for a game: writes its working folder and its arguments, one per
// line, to the file named by the first argument, sleeps the milliseconds of the second, and
// exits with the code of the third. Usage: args_echo <out> <ms> <code> [args...]
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "sys/utf8_main.h"

namespace {
int run(const std::vector<std::string>& a) {
  if (a.size() < 3) return 2;
  std::ofstream f(ostrel::fsPath(a[0]), std::ios::binary);
  if (!f) return 3;
  f << ostrel::pathText(std::filesystem::current_path()) << "\n";
  for (size_t i = 3; i < a.size(); ++i) f << a[i] << "\n";
  f.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(a[1].c_str())));
  return std::atoi(a[2].c_str());
}
}  // namespace

OSTREL_UTF8_MAIN(run)
