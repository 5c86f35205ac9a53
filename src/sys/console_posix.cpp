#include <cerrno>
#include <unistd.h>

#include "sys/console.h"

namespace ostrel {
// A Linux process already has its parent's terminal or the caller's redirection.
void attachConsole() {}

void writeStdout(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace ostrel
