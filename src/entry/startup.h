// The process entry shared by both platforms' main functions.
#pragma once
#include <string>
#include <vector>

namespace ostrel {
// Runs the launcher with the arguments after the program path; returns the exit code.
int launcherMain(const std::vector<std::string>& args);
}  // namespace ostrel
