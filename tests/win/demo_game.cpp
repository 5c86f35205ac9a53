// A tiny Windows stand-in for the game client: records its arguments, one per line, in the
// file named by the first, then shows an engine-class window titled "demo" for the
// milliseconds of the second, or until the window is closed. Usage: demo_game <out> <ms> [args...]
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  if (FILE* f = _wfopen(argv[1], L"wb")) {
    for (int i = 3; i < argc; ++i) {
      char line[1024];
      int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line - 1, nullptr, nullptr);
      if (n > 0) std::fprintf(f, "%s\n", line);
    }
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
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"demo", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  const DWORD ms = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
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
