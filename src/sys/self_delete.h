// Deleting the launcher's own program after the process has ended.
#pragma once

#include <string>

#include "base/error.h"

namespace ostrel {

// Starts a hidden helper that waits about 2 seconds, deletes `exe` and then removes `homeDir`
// when it is empty. Does not wait for it. Windows refuses paths holding "%" (the command
// processor would expand it); Linux passes the paths as arguments, never as shell text.
Status deleteAfterExit(const std::string& exe, const std::string& homeDir);

}  // namespace ostrel
