#include <windows.h>

#include "sys/console.h"
#include "sys/wide.h"

namespace ostrel {

void attachConsole() {
  // A pipe or file the caller redirected to is already our standard output; attaching
  // would fail there, and reopening the console would lose that output.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (con != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, con);
}

void writeStdout(std::string_view s) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!out || out == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (GetConsoleMode(out, &mode)) {
    std::wstring w = widen(s);
    DWORD n;
    WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &n, nullptr);
    return;
  }
  while (!s.empty()) {
    DWORD n = 0;
    if (!WriteFile(out, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) || n == 0) return;
    s.remove_prefix(n);
  }
}

}  // namespace ostrel
