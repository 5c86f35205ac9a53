/*
 * Reads environment variables through the wide Windows API, returning them as UTF-8.
 */
#include <windows.h>

#include "sys/env.h"
#include "sys/wide.h"

namespace ostrel {
std::optional<std::string> lookupEnv(const char* name) {
  std::wstring w = widen(name);
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  // A zero length means either unset or empty; the last error was cleared first so the two cases
  // can be told apart.
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
}
std::string getEnv(const char* name) { return lookupEnv(name).value_or(""); }
}  // namespace ostrel
