// The headless command line: "--cli channel|install|repair ...".
#pragma once
#include <string>
#include <vector>

namespace ostrel {
// Runs one command with the arguments after "--cli"; returns the process exit code.
int runCLI(const std::vector<std::string>& args);
}  // namespace ostrel
