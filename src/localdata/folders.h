// The launcher's folders, computed from the environment on every call.
#pragma once
#include <string>

namespace ostrel {
std::string dataDir();            // <base>/Ostrel/Launcher
std::string LauncherHome();       // <base>/Programs/Ostrel Launcher
std::string DefaultInstallDir();  // <LOCALAPPDATA>/Programs/Ostrel Pyreclash
}  // namespace ostrel
