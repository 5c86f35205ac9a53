// The Windows window chrome and desktop helpers: the frameless launcher window, dragging,
// raising, the screen facts that size the window, message boxes and the taskbar identity.
// Nothing here reports an error: a failed window call leaves the window as it was.
#pragma once
#ifdef _WIN32

#include <string>
#include <utility>

namespace ostrel {

// The launcher window's class and title; the single-instance hand-over finds the running
// launcher by exactly this pair.
inline constexpr const wchar_t* kWindowClass = L"webview";
inline constexpr const char* kWindowTitle = "Ostrel: Pyreclash";
inline constexpr const char* kAppUserModelId = "Ostrel.Pyreclash.Launcher";
// Popup, visible, clip children, system menu, minimise box: no caption, sizing border or
// maximise box.
inline constexpr unsigned long kFramelessStyle = 0x920A0000UL;

// Replaces the style with kFramelessStyle, sizes the window and centres it on the primary
// screen (never at a negative coordinate), with rounded corners where the system offers them.
void makeFrameless(void* hwnd, int width, int height);
// Starts the system's move loop as if the caption were pressed.
void startDrag(void* hwnd);
// Restores a minimised window, then makes it the foreground window.
void bringToFront(void* hwnd);
// Restores the window whatever its state, then makes it the foreground window.
void restoreWindow(void* hwnd);
// The system DPI; 96 when the system cannot say.
int systemDPI();
// The DPI a GetDpiForSystem-like function gives: 96 when it is missing or says 0.
int dpiFrom(unsigned(__stdcall* getDpiForSystem)());
// The primary screen in pixels; 1920 × 1080 when the system reports no screen.
std::pair<int, int> screenSize();
// The centred position of a width × height window on a screen, clamped at 0.
std::pair<int, int> centredPosition(int screenW, int screenH, int width, int height);
// A native message box; the pressed button's identifier.
int messageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags);
// Groups the launcher's taskbar buttons under kAppUserModelId, where the system can.
void setAppID();

}  // namespace ostrel

#endif  // _WIN32
