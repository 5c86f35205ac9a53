// Path rules of the platform, in one place: separator, cleaning, joining, case rules.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sys/platform.h"

namespace ostrel {

// Lexically cleans a path: native separators, no doubled or trailing separator, "." and
// ".." resolved where possible.
std::string cleanPath(std::string_view p);
// Joins and cleans.
std::string joinPath(std::string_view a, std::string_view b);
template <class... Rest>
std::string joinPath(std::string_view a, std::string_view b, Rest... rest) {
  return joinPath(joinPath(a, b), rest...);
}
// A "/"-separated relative path from a manifest joined to a folder.
std::string joinRel(std::string_view dir, std::string_view rel);
std::string parentDir(std::string_view p);
std::string baseName(std::string_view p);
bool isAbsPath(std::string_view p);

// UTF-8 text <-> std::filesystem::path without the narrow code page in between.
std::filesystem::path fsPath(std::string_view utf8);
std::string pathText(const std::filesystem::path& p);

// Compares two paths the way the platform's file system does.
bool samePathText(std::string_view a, std::string_view b);

}  // namespace ostrel
