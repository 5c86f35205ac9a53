// The game window on the Windows build: a demo game opens an engine-class window; the
// retitling finds it by process and class, and the game's program counts as in use while a
// Wine process runs it (what the watcher checks for a game started outside the launcher).
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/paths.h"
#include "sys/fs_probe.h"
#include "sys/game_window.h"
#include "sys/process.h"
#include "sys/wide.h"
#include "test_support.h"

namespace ostrel {
namespace {

HWND gameWindow() {
  for (int i = 0; i < 400; ++i) {
    if (HWND w = FindWindowW(L"UnityWndClass", nullptr)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return nullptr;
}

TEST(GameWindow, RetitledByProcessAndClassAndProgramInUse) {
  std::string dir = test::scratchDir("demo-game");
  std::string exe = joinPath(dir, "Game.exe");
  ASSERT_TRUE(CopyFileW(widen(test::hostPath(DEMO_GAME_EXE)).c_str(), widen(exe).c_str(), FALSE));
  EXPECT_FALSE(fileInUse(exe));
  std::string out = joinPath(dir, "args.txt");
  auto game = startProcess(exe, {out, "20000", "-qivLang", "pt-br"}, dir);
  ASSERT_TRUE(game.has_value()) << game.error().message();
  HWND w = gameWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(fileInUse(exe)) << "held by the running Wine process";

  EXPECT_EQ(retitleGameWindow((*game)->pid() + 100000, "Ostrel: Pyreclash"), 0) << "another process's window";
  EXPECT_EQ(retitleGameWindow((*game)->pid(), "Ostrel: Pyreclash"), 1);
  wchar_t title[64] = {};
  GetWindowTextW(w, title, 64);
  EXPECT_STREQ(title, L"Ostrel: Pyreclash");
  EXPECT_EQ(test::readText(out), "-qivLang\npt-br\n");
  PostMessageW(w, WM_CLOSE, 0, 0);  // the demo ends with its window
  EXPECT_EQ((*game)->wait(std::chrono::seconds(30)), 0);
  EXPECT_FALSE(fileInUse(exe));
}

}  // namespace
}  // namespace ostrel
