// The Linux message dialogs (GTK); only the launcher links them.
#pragma once

#include <memory>

#include "sys/dialogs.h"

namespace ostrel {
// GTK dialogs when a display can be opened; otherwise basicDialogs().
std::unique_ptr<Dialogs> gtkDialogs();
}  // namespace ostrel
