// UTF-8 <-> UTF-16 at the Win32 boundary; the only place strings change form.
#pragma once
#ifdef _WIN32
#include <string>
#include <string_view>

namespace ostrel {
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The message of a Win32 error code, lower-case first letter, no final period.
std::string win32ErrorText(unsigned long code);
}  // namespace ostrel
#endif
