// Retitling the game's window on Linux: on X11 the desktop's client list names each top-level
// window's process (_NET_WM_PID), so the game's windows are found by its pid. Wayland offers no
// way to name another program's window; there nothing is done.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sys/game_window.h"

namespace ostrel {

namespace {

// A window property of 32-bit items (returned by Xlib as longs), at most `limit` items.
std::vector<unsigned long> cardinals(Display* d, Window w, Atom prop, Atom type, long limit) {
  std::vector<unsigned long> out;
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, limit, False, type, &actual, &format, &n, &after, &data) == Success &&
      data && actual == type && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

int retitleGameWindow(int64_t pid, const std::string& title) {
  const char* display = std::getenv("DISPLAY");
  if (pid <= 0 || !display || !*display) return 0;
  // A connection of our own: this runs on the launch monitor's thread, never on the window's.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", True);
  Atom wmPid = XInternAtom(d, "_NET_WM_PID", True);
  Atom wmName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  int count = 0;
  if (clientList != None && wmPid != None) {
    // The client list is bounded by what a desktop can hold; 4096 windows is far beyond it.
    for (unsigned long w : cardinals(d, DefaultRootWindow(d), clientList, XA_WINDOW, 4096)) {
      auto owner = cardinals(d, w, wmPid, XA_CARDINAL, 1);
      if (owner.size() != 1 || static_cast<int64_t>(owner[0]) != pid) continue;
      auto bytes = reinterpret_cast<const unsigned char*>(title.data());
      XChangeProperty(d, w, wmName, utf8, 8, PropModeReplace, bytes, static_cast<int>(title.size()));
      XStoreName(d, w, title.c_str());
      ++count;
    }
  }
  XSync(d, False);
  XCloseDisplay(d);
  return count;
}

}  // namespace ostrel
