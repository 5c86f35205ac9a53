// The program entry with its arguments as UTF-8 on every platform: Windows hands them over as
// UTF-16 through wmain (link with -municode), Linux as the bytes given. Every executable of
// the project starts through this one macro.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "sys/wide.h"
#define OSTREL_UTF8_MAIN(fn)                                                  \
  int wmain(int argc, wchar_t** argv) {                                       \
    std::vector<std::string> args;                                            \
    for (int i = 1; i < argc; ++i) args.push_back(::ostrel::narrow(argv[i])); \
    return fn(args);                                                          \
  }
#else
#define OSTREL_UTF8_MAIN(fn)                                                     \
  int main(int argc, char** argv) {                                              \
    return fn(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); \
  }
#endif
