#include "sys/process.h"
#include "sys/self_delete.h"

namespace ostrel {

Status deleteAfterExit(const std::string& exe, const std::string& homeDir) {
  // The paths travel as the script's arguments: nothing in them is ever read as shell text.
  return startDetached(
      "/bin/sh", {"-c", "sleep 2; rm -f -- \"$1\"; rmdir -- \"$2\" 2>/dev/null", "sh", exe, homeDir}, "/");
}

}  // namespace ostrel
