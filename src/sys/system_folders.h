// Folder facts the install-folder rule needs, per platform.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {
// The system's own folders, which no game goes into (their contents neither).
std::vector<std::string> systemFolders();
// A path on another machine: "\\server\share" on Windows, "//server" on Linux.
bool isNetworkPath(std::string_view p);
}  // namespace ostrel
