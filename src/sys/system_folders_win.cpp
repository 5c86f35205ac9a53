/*
 * Lists the Windows system folders from the variables naming the Windows folder and both Program
 * Files folders, skipping any that are unset.
 */
#include "base/text.h"
#include "sys/env.h"
#include "sys/system_folders.h"

namespace ostrel {
std::vector<std::string> systemFolders() {
  std::vector<std::string> out;
  for (const char* name : {"WINDIR", "ProgramFiles", "ProgramFiles(x86)"}) {
    std::string v = getEnv(name);
    if (!v.empty()) out.push_back(v);
  }
  return out;
}
bool isNetworkPath(std::string_view p) { return startsWith(p, "\\\\") || startsWith(p, "//"); }
}  // namespace ostrel
