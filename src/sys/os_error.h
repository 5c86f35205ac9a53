// The one place a system error code becomes an Error: "<op> <path>: <system text>".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

#ifdef _WIN32
Error winError(std::string_view op, const std::string& path, unsigned long code);
#else
Error errnoError(std::string_view op, const std::string& path, int e);
#endif

}  // namespace ostrel
