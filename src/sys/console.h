// The process's standard output for the command line, re-bound to the parent's console on
// Windows when the launcher was started from one.
#pragma once
#include <string_view>

namespace ostrel {
void attachConsole();
// Writes text to standard output; errors are ignored.
void writeStdout(std::string_view s);
}  // namespace ostrel
