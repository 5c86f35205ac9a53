// Test helper standing in for a launcher build after a self-update restart. It appends one
// line to the file named by OSTREL_TEST_FAKE_OUT: the size of its own executable (tells the
// builds apart) and its arguments. OSTREL_TEST_FAKE_MODE then says what it does:
//   start   reports its start as the launcher does and removes the leftovers
//   exit    ends at once with code 3, without a report
//   silent  waits 3 s, then ends without a report
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "selfmanage/self_update.h"
#include "sys/env.h"
#include "sys/file.h"
#include "sys/process.h"

int main(int argc, char** argv) {
  using namespace ostrel;
  std::string self = selfPath();
  auto info = fileInfo(self);
  std::string line = std::to_string(info ? info->size : -1);
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  if (FILE* f = std::fopen(getEnv("OSTREL_TEST_FAKE_OUT").c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  std::string mode = getEnv("OSTREL_TEST_FAKE_MODE");
  if (mode == "start") {
    if (!announceStartedAt(self)) return 4;
    cleanupAfterAnnounceAt(self, std::chrono::seconds(20));
    return 0;
  }
  if (mode == "silent") std::this_thread::sleep_for(std::chrono::seconds(3));
  return 3;
}
