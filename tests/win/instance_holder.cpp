// A stand-in launcher for the single-instance tests.
//   hold <ms>: takes the guard (exit 2 when another holds it), shows a minimised window of the
//              launcher's class and title, serves it for <ms>, exits 0.
//   try <ms>:  asks the guard, waiting up to <ms>: exit 0 when it got it, 3 when not.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "sys/single_instance.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 64;
  std::wstring mode = argv[1];
  long ms = std::wcstol(argv[2], nullptr, 10);
  auto guard = ostrel::singleInstance(std::chrono::milliseconds(mode == L"try" ? ms : 0));
  if (mode == L"try") return guard ? 0 : 3;
  if (!guard) return 2;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = ostrel::kWindowClass;
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, ostrel::kWindowClass, ostrel::widen(ostrel::kWindowTitle).c_str(),
                           WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWMINIMIZED);
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD spent = GetTickCount() - start;
    if (spent >= static_cast<DWORD>(ms)) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms) - spent, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DestroyWindow(w);
  return 0;
}
