// Facts of the platform the build targets, asked of the compiler in this one place so that
// portable code branches on constants instead of preprocessor blocks.
#pragma once

#include <ctime>

namespace ostrel {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The separator the system writes between path components, and whether file names compare
// without regard to letter case.
inline constexpr char kPathSep = kWindows ? '\\' : '/';
inline constexpr bool kCaseInsensitivePaths = kWindows;

// The local calendar time of `t` (thread-safe on both platforms).
inline std::tm localTime(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace ostrel

// The format checker must know printf is the ISO one on Windows too (we build with
// __USE_MINGW_ANSI_STDIO), so %zu and %lld are checked as they behave.
#ifdef _WIN32
#define OSTREL_PRINTF gnu_printf
#else
#define OSTREL_PRINTF printf
#endif
