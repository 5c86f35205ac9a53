#include <windows.h>

#include "sys/game_window.h"
#include "sys/wide.h"

namespace ostrel {

namespace {
struct Search {
  DWORD pid;
  std::wstring cls;
  std::wstring title;
  int count = 0;
};

BOOL CALLBACK visit(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != s->pid) return TRUE;
  wchar_t cls[64] = {};
  if (!GetClassNameW(w, cls, 64) || s->cls != cls) return TRUE;
  wchar_t now[256] = {};
  GetWindowTextW(w, now, 256);
  // Only a title that differs is set: the game may be busy and the call crosses processes.
  if (s->title != now) SetWindowTextW(w, s->title.c_str());
  ++s->count;
  return TRUE;
}
}  // namespace

int retitleGameWindow(int64_t pid, const std::string& title) {
  Search s{static_cast<DWORD>(pid), widen(kGameWindowClass), widen(title)};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
  return s.count;
}

}  // namespace ostrel
