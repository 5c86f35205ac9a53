// The platform's window mode, called by the entry after the settings are loaded.
#pragma once
#include <string>
#include <vector>

namespace ostrel {
// Runs the launcher window until it closes; returns the exit code. `lang` is the language
// of native message boxes.
int runWindowMode(const std::vector<std::string>& args, const std::string& lang);
}  // namespace ostrel
