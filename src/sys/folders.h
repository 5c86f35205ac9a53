// Well-known folders of the operating system.
#pragma once
#include <string>

namespace ostrel {
// The per-user temporary folder.
std::string tempDir();
// The base folder for per-user application data when "LOCALAPPDATA" is unset: the
// temporary folder on Windows, the XDG data folder on Linux.
std::string fallbackDataBase();
// The base of the default game folder when "LOCALAPPDATA" is unset.
std::string fallbackGamesBase();
}  // namespace ostrel
