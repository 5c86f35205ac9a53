// The window chrome on a plain window of the launcher's class, the screen facts with their
// fallbacks, and the link gate of the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/page.h"
#include "sys/shell_win.h"
#include "sys/webview_host_win.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"

namespace ostrel {
namespace {

// Registers the launcher's class with the default window procedure. If the class is already
// registered, the registration fails but the window is still created. The window starts with a
// caption, a thick frame and a maximise box, so the test can see makeFrameless remove them.
HWND plainWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, kWindowClass, widen(kWindowTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_THICKFRAME,
                         10, 10, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
}

TEST(Chrome, FramelessReplacesTheStyleAndCentres) {
  HWND w = plainWindow();
  ASSERT_NE(w, nullptr);
  makeFrameless(w, 400, 300);
  LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  // The system may add WS_CLIPSIBLINGS to a top-level window by itself, so that bit is masked out
  // before comparing with kFramelessStyle.
  EXPECT_EQ(static_cast<unsigned long>(style) & ~static_cast<unsigned long>(WS_CLIPSIBLINGS),
            kFramelessStyle);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  RECT r{};
  GetWindowRect(w, &r);
  auto [sw, sh] = screenSize();
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
  // The window is centred on the screen: on a 1920-wide screen a 400-wide window sits at
  // (1920-400)/2 = 760.
  EXPECT_EQ(r.left, (sw - 400) / 2);
  EXPECT_EQ(r.top, (sh - 300) / 2);

  // Larger than the screen: placed at 0, never at a negative coordinate.
  makeFrameless(w, sw + 100, sh + 50);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);

  // bringToFront must restore a minimised window, not just raise it.
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  bringToFront(w);
  EXPECT_FALSE(IsIconic(w));
  DestroyWindow(w);
}

TEST(Chrome, CentringClampsAtZero) {
  // Each row is screen size, window size, then the expected position. For example (1920-1190)/2 =
  // 365 and (1080-730)/2 = 175. A negative result clamps to 0 on each axis separately (row three
  // keeps y = 35). Integer division drops the half: (1001-400)/2 = 300.
  struct Case {
    int sw, sh, w, h, x, y;
  } cases[] = {{1920, 1080, 1190, 730, 365, 175},
               {1000, 700, 1190, 730, 0, 0},
               {1000, 800, 1190, 730, 0, 35},
               {1001, 701, 400, 300, 300, 200}};
  for (auto& c : cases) {
    auto [x, y] = centredPosition(c.sw, c.sh, c.w, c.h);
    EXPECT_EQ(x, c.x) << c.sw << "x" << c.sh;
    EXPECT_EQ(y, c.y) << c.sw << "x" << c.sh;
  }
}

unsigned __stdcall dpiZero() { return 0; }
unsigned __stdcall dpi144() { return 144; }

TEST(Chrome, DpiAndScreenFallbacks) {
  EXPECT_EQ(dpiFrom(nullptr), 96);
  EXPECT_EQ(dpiFrom(dpiZero), 96);
  EXPECT_EQ(dpiFrom(dpi144), 144);
  EXPECT_GT(systemDPI(), 0);
  auto [w, h] = screenSize();
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The window size the start-up derives from them.
  EXPECT_EQ(windowSize(dpiFrom(dpi144), 1920, 1080), std::make_pair(1584, 972));
}

// Only exact lowercase prefixes pass. Upper-case schemes, a leading space and the empty string are
// refused.
TEST(Shell, OnlyWebAndMailLinksPass) {
  struct Case {
    const char* link;
    bool ok;
  } cases[] = {{"https://example.org/", true},
               {"http://example.org/", true},
               {"mailto:a@b.c", true},
               {"HTTPS://example.org/", false},
               {"file:///C:/Windows", false},
               {"javascript:alert(1)", false},
               {"", false},
               {" https://example.org/", false}};
  for (auto& c : cases) EXPECT_EQ(allowedLink(c.link), c.ok) << c.link;
}

// The page must fit under the limit both as UTF-8 bytes and as UTF-16, at two bytes per wchar_t on
// Windows.
TEST(Page, AssembledPageFitsTheControl) {
  std::string html = buildPage();
  EXPECT_LT(html.size(), kMaxPageBytes);
  EXPECT_LT(widen(html).size() * sizeof(wchar_t), kMaxPageBytes) << "as the control's UTF-16 text";
}

}  // namespace
}  // namespace ostrel
