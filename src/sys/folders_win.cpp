#include <windows.h>

#include "base/paths.h"
#include "sys/folders.h"
#include "sys/wide.h"

namespace ostrel {
std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return cleanPath(narrow(std::wstring_view(buf, n)));
}
std::string fallbackDataBase() { return tempDir(); }
// Without LOCALAPPDATA the game folder sits under C:\Programs.
std::string fallbackGamesBase() { return "C:\\Programs"; }
}  // namespace ostrel
