/*
 * Reads variables through getenv; getEnv turns an unset variable into an empty string.
 */
#include <cstdlib>

#include "sys/env.h"

namespace ostrel {
std::optional<std::string> lookupEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}
std::string getEnv(const char* name) { return lookupEnv(name).value_or(""); }
}  // namespace ostrel
