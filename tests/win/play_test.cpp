// Play on the Windows build: the App starts a demo game that opens an engine-class window and
// records its arguments; the launch monitor retitles that window on its tick; the watcher sees
// a game started outside the launcher through the in-use test of its program.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "app_fixture.h"
#include "base/paths.h"
#include "installer/installer.h"
#include "sys/game_window.h"
#include "sys/process.h"
#include "sys/wide.h"

namespace ostrel {
namespace {

class WinPlay : public test::AppFixture {};

std::wstring titleOf(HWND w) {
  wchar_t t[128] = {};
  GetWindowTextW(w, t, 128);
  return t;
}

// Bounded wait for a condition, polled every 25 ms.
template <class F>
bool eventually(F f, int tries = 400) {
  for (int i = 0; i < tries; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return f();
}

TEST_F(WinPlay, MonitorRetitlesTheGameAndWatcherSeesAnOutsideStart) {
  AppTuning t;
  t.channelAttempts = 1;
  t.channelRetryUnit = std::chrono::milliseconds(1);
  t.watchEvery = std::chrono::milliseconds(100);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  AppHooks h;
  h.retitleGame = [](int64_t pid, const std::string& title) { retitleGameWindow(pid, title); };
  App& app = makeApp(t, h);

  std::string dir = joinPath(root_, "Game");
  std::string exe = joinPath(dir, "Game.exe");
  test::writeText(exe, "");
  ASSERT_TRUE(CopyFileW(widen(test::hostPath(DEMO_GAME_EXE)).c_str(), widen(exe).c_str(), FALSE));
  std::string out = joinPath(root_, "args.txt");
  LocalState st;
  st.version = "1.2.3";
  st.exe = "Game.exe";
  st.args = {out, "30000"};
  st.complete = true;
  test::writeText(statePath(dir), encodeState(st));
  updateSettings([](Settings& s) {
    s.setupDone = true;
    s.lang = "de";
    s.gfx = 1;
  });
  app.installer(dir);

  ASSERT_EQ(app.play(), "");
  HWND w = nullptr;
  ASSERT_TRUE(eventually([&] { return (w = FindWindowW(L"UnityWndClass", nullptr)) != nullptr; }));
  // The monitor's next tick (1.5 s) gives it the product's title.
  EXPECT_TRUE(eventually([&] { return titleOf(w) == L"Ostrel: Pyreclash"; })) << narrow(titleOf(w));
  EXPECT_EQ(test::readText(out).substr(0, 16), "-qivLang\nde\n-qiv");
  PostMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(eventually([&] { return !app.state().gameRunning; }));

  // Started outside the launcher: the watcher's in-use test finds it running, then ended.
  app.startWatcher();
  auto outside = startProcess(exe, {joinPath(root_, "outside.txt"), "30000"}, dir);
  ASSERT_TRUE(outside.has_value()) << outside.error().message();
  EXPECT_TRUE(eventually([&] { return app.state().gameRunning; }));
  HWND w2 = nullptr;
  ASSERT_TRUE(eventually([&] { return (w2 = FindWindowW(L"UnityWndClass", nullptr)) != nullptr; }));
  PostMessageW(w2, WM_CLOSE, 0, 0);
  EXPECT_EQ((*outside)->wait(std::chrono::seconds(30)), 0);
  EXPECT_TRUE(eventually([&] { return !app.state().gameRunning; }));
}

}  // namespace
}  // namespace ostrel
