// The Linux window lives in a module of its own, carried inside the launcher and loaded only
// when a window is wanted, so a command-line run never maps GTK and WebKitGTK.
#pragma once

#include "entry/startup.h"

namespace ostrel {

// What the module hands the launcher.
struct WindowModule {
  WindowModeFn run;
  DialogsFn dialogs;
};

}  // namespace ostrel

// The module's one exported entry point.
extern "C" const ostrel::WindowModule* ostrelWindowModule();

namespace ostrel {
inline constexpr const char* kWindowModuleEntry = "ostrelWindowModule";

// The launcher side: the window mode and the full uninstall's dialogs from the module. When
// the module cannot be loaded, the window mode reports why and returns 1, and the dialogs fall
// back to basicDialogs().
int runLoadedWindowMode(const std::vector<std::string>& args, const std::string& lang);
std::unique_ptr<Dialogs> loadedDialogs();
}  // namespace ostrel
