// The launcher's folders, computed from the environment on every call.
#pragma once
#include <string>

namespace ostrel {
std::string dataDir();            // <base>/Ostrel/Launcher
std::string launcherHome();       // <base>/Programs/Ostrel Launcher
std::string defaultInstallDir();  // <LOCALAPPDATA>/Programs/Ostrel Pyreclash
}  // namespace ostrel
