// The self-management steps the window mode's application object calls.
#pragma once

#include "app/app.h"

namespace ostrel {
// Fills the uninstall entry's refresh after a run and the page's game uninstall.
void addSelfInstallHooks(AppHooks& hooks);
}  // namespace ostrel
