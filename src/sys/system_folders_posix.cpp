#include "base/text.h"
#include "sys/system_folders.h"

namespace ostrel {
// The folders the file-system hierarchy reserves for the system and its packages.
std::vector<std::string> systemFolders() {
  return {"/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
          "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var"};
}
bool isNetworkPath(std::string_view p) { return startsWith(p, "//"); }
}  // namespace ostrel
