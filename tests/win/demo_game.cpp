// A tiny Windows stand-in for the game client: records its arguments, one per line, in the
// file named by the first, then shows an engine-class window titled "demo" for the
// milliseconds of the second, or until the window is closed. Usage: demo_game <out> <ms> [args...]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/utf8_main.h"
#include "sys/wide.h"

namespace {
int run(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  if (FILE* f = _wfopen(ostrel::widen(args[0]).c_str(), L"wb")) {
    for (size_t i = 2; i < args.size(); ++i) std::fprintf(f, "%s\n", args[i].c_str());
    std::fclose(f);
  }
  // Windows keeps a running program's file open against writers; Wine maps it without that
  // lock, so the demo holds its own file the same way.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  HANDLE image = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"UnityWndClass";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"demo", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  const DWORD ms = static_cast<DWORD>(std::strtoul(args[1].c_str(), nullptr, 10));
  const DWORD start = GetTickCount();
  for (DWORD spent; IsWindow(w) && (spent = GetTickCount() - start) < ms;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  if (IsWindow(w)) DestroyWindow(w);
  if (image != INVALID_HANDLE_VALUE) CloseHandle(image);
  return 0;
}
}  // namespace

OSTREL_UTF8_MAIN(run)
