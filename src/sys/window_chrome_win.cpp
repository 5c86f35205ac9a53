/*
 * Shapes and moves the launcher's native window, and reads the screen facts used to size it.
 * Functions that newer systems add (rounded corners, system DPI, taskbar identity) are looked up
 * by name at run time. When one is missing, its step is skipped or a fixed default is used, so an
 * older system only loses that feature. Every window function takes the handle as void* and casts
 * it back to HWND.
 */
#include <windows.h>

#include "sys/wide.h"
#include "sys/window_chrome.h"

namespace ostrel {

namespace {
// Entry points that older systems lack are looked up by name, from the system folder only.
FARPROC systemProc(const wchar_t* dll, const char* name) {
  // A module that is already loaded is reused. Otherwise it is loaded only from the system folder,
  // so a copy of the DLL with the same name elsewhere on the search path is never picked up.
  HMODULE m = GetModuleHandleW(dll);
  if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? GetProcAddress(m, name) : nullptr;
}
template <class Fn>
Fn systemFn(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(systemProc(dll, name)));
}
HWND hwndOf(void* h) { return static_cast<HWND>(h); }
}  // namespace

std::pair<int, int> centredPosition(int screenW, int screenH, int width, int height) {
  // Example: a 1190 × 730 window on a 1280 × 720 screen gives x = 45 and y = -5, which is clamped
  // to 0. The top edge stays on screen, and the window overflows at the bottom instead.
  int x = (screenW - width) / 2, y = (screenH - height) / 2;
  return {x < 0 ? 0 : x, y < 0 ? 0 : y};
}

void makeFrameless(void* hwnd, int width, int height) {
  HWND w = hwndOf(hwnd);
  SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(kFramelessStyle));
  auto [sw, sh] = screenSize();
  auto [x, y] = centredPosition(sw, sh, width, height);
  // SWP_FRAMECHANGED makes the system apply the style set just above. SWP_NOZORDER means HWND_TOP
  // is ignored, so the window keeps its place in the z-order.
  SetWindowPos(w, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // On systems without the DWM function, or that reject the attribute, the window simply keeps
  // square corners. The returned HRESULT is not checked.
  if (auto set = systemFn<SetAttr>(L"dwmapi.dll", "DwmSetWindowAttribute")) {
    const int round = 2;  // DWMWCP_ROUND for DWMWA_WINDOW_CORNER_PREFERENCE (33)
    set(w, 33, &round, sizeof round);
  }
}

void startDrag(void* hwnd) {
  // Any mouse capture is released first so that the move loop can take the mouse. Posting a
  // left-button press on the caption area then makes the default window procedure run the system's
  // drag.
  ReleaseCapture();
  PostMessageW(hwndOf(hwnd), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void bringToFront(void* hwnd) {
  HWND w = hwndOf(hwnd);
  // Only a minimised window is restored here, so a maximised window stays maximised. restoreWindow
  // below restores in every state.
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  SetForegroundWindow(w);
}

void restoreWindow(void* hwnd) {
  ShowWindow(hwndOf(hwnd), SW_RESTORE);
  SetForegroundWindow(hwndOf(hwnd));
}

int dpiFrom(unsigned(__stdcall* getDpiForSystem)()) {
  unsigned dpi = getDpiForSystem ? getDpiForSystem() : 0;
  // A missing function and a reported 0 both fall back to 96, the baseline DPI at which the
  // default window size applies.
  return dpi ? static_cast<int>(dpi) : 96;
}

int systemDPI() { return dpiFrom(systemFn<unsigned(__stdcall*)()>(L"user32.dll", "GetDpiForSystem")); }

std::pair<int, int> screenSize() {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // A non-positive metric on either axis discards both, so the width and height always come from
  // the same source.
  if (w <= 0 || h <= 0) return {1920, 1080};
  return {w, h};
}

int messageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags) {
  // Both strings are widened to UTF-16 for the wide API. The return value is whatever MessageBoxW
  // gives back, including 0 when it fails.
  return MessageBoxW(hwndOf(owner), widen(text).c_str(), widen(caption).c_str(), flags);
}

void setAppID() {
  using SetId = HRESULT(WINAPI*)(PCWSTR);
  if (auto set = systemFn<SetId>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID"))
    set(widen(kAppUserModelId).c_str());
}

}  // namespace ostrel
