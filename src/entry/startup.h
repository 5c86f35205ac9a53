// The process entry shared by both platforms' main functions.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sys/dialogs.h"

namespace ostrel {
// The platform's window mode: arguments and the language of native message boxes in, exit code out.
using WindowModeFn = int (*)(const std::vector<std::string>& args, const std::string& lang);
// The message boxes of the full uninstall, where the platform entry has better ones than
// basicDialogs().
using DialogsFn = std::unique_ptr<Dialogs> (*)();
// Runs the launcher with the arguments after the program path; returns the exit code. Without
// a window mode (a build without a window host), window mode says so and ends.
int launcherMain(const std::vector<std::string>& args, WindowModeFn window = nullptr,
                 DialogsFn dialogs = nullptr);
}  // namespace ostrel
