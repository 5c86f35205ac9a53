// Shared by the fuzz targets: a failed property aborts with its text, which libFuzzer then
// reports with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace ostrel::fuzz {

// An independent statement of what a path taken from outside may be: relative, "/"-separated,
// no empty, "." or ".." segment, no segment that Windows would silently trim (trailing dot or
// space), no drive, stream or wildcard characters, no backslash, and nothing under the
// launcher's own ".ostrel" folder.
inline bool pathStaysInside(std::string_view p) {
  if (p.empty() || p.front() == '/') return false;
  for (char c : p)
    if (c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view seg = p.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (seg.back() == '.' || seg.back() == ' ') return false;
    start = end + 1;
  }
  std::string_view head = p.substr(0, 7);
  const char* ostrel = ".ostrel";
  bool prefixed = head.size() == 7;
  for (size_t i = 0; prefixed && i < 7; ++i)
    if ((head[i] | 0x20) != ostrel[i] && head[i] != ostrel[i]) prefixed = false;
  return !prefixed;
}

}  // namespace ostrel::fuzz
