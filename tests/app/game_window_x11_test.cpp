// Retitling the game's windows on X11, against a real X server (Xvfb). Xvfb runs no window
// manager, so the test publishes the client list itself, as a desktop's manager would.
#include <gtest/gtest.h>

#include <string>

#include "sys/game_window.h"

// Last: Xlib's macros (None, Bool, Status) would otherwise rename names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ostrel {
namespace {

std::string utf8Name(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
          Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
  }
  if (data) XFree(data);
  return out;
}

TEST(GameWindowX11, RetitlesOnlyTheWindowsOfTheGamesProcess) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) GTEST_SKIP() << "no X display";
  Window root = DefaultRootWindow(d);
  Window game = XCreateSimpleWindow(d, root, 0, 0, 64, 64, 0, 0, 0);
  Window other = XCreateSimpleWindow(d, root, 0, 0, 64, 64, 0, 0, 0);
  Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  unsigned long gamePid = 424242, otherPid = 777;
  XChangeProperty(d, game, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&gamePid), 1);
  XChangeProperty(d, other, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&otherPid), 1);
  XStoreName(d, other, "other program");
  unsigned long clients[] = {other, game};
  XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(clients), 2);
  XSync(d, False);

  EXPECT_EQ(retitleGameWindow(424242, "Ostrel: Pyreclash"), 1);
  EXPECT_EQ(utf8Name(d, game), "Ostrel: Pyreclash");
  char* legacy = nullptr;
  ASSERT_TRUE(XFetchName(d, game, &legacy));
  EXPECT_STREQ(legacy, "Ostrel: Pyreclash");
  XFree(legacy);
  EXPECT_EQ(utf8Name(d, other), "");  // another process's window is left as it was
  ASSERT_TRUE(XFetchName(d, other, &legacy));
  EXPECT_STREQ(legacy, "other program");
  XFree(legacy);

  // No such process, or no pid at all: nothing is touched.
  EXPECT_EQ(retitleGameWindow(31337, "x"), 0);
  EXPECT_EQ(retitleGameWindow(0, "x"), 0);

  XDeleteProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False));
  XDestroyWindow(d, game);
  XDestroyWindow(d, other);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace ostrel
