// Process environment with UTF-8 values.
#pragma once
#include <optional>
#include <string>

namespace ostrel {
// The variable's value; nullopt when unset.
std::optional<std::string> lookupEnv(const char* name);
// The value, or empty when unset.
std::string getEnv(const char* name);
// The process arguments after the program path, as UTF-8.
}  // namespace ostrel
