// The single-instance guard between real processes: a stand-in first launcher holds the
// guard with a minimised window; the real launcher started second exits 0 and brings that
// window forward; a start with a wait takes over once the first one ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/paths.h"
#include "sys/process.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"
#include "test_support.h"

namespace ostrel {
namespace {

std::string holderExe() { return test::hostPath(INSTANCE_HOLDER_EXE); }

// The first launcher's window once it holds the guard; null when it never shows (bounded).
HWND waitForHolder() {
  for (int i = 0; i < 400; ++i) {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\OstrelPyreclashLauncher");
    if (m) {
      CloseHandle(m);
      if (HWND w = FindWindowW(kWindowClass, widen(kWindowTitle).c_str()); w && IsIconic(w)) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

TEST(SingleInstance, SecondLauncherExitsAndBringsTheFirstForward) {
  auto first = startProcess(holderExe(), {"hold", "30000"}, "");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  HWND w = waitForHolder();
  ASSERT_NE(w, nullptr);

  std::string data = test::scratchDir("instance-second");
  auto r = test::runProcess(test::launcherExe(), {}, {{"LOCALAPPDATA", data}}, std::chrono::seconds(120));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  std::string log = test::readText(joinPath(data, "Ostrel", "Launcher", "launcher.log"));
  EXPECT_NE(log.find("another launcher is running"), std::string::npos) << log;
  EXPECT_FALSE(IsIconic(w)) << "the first window was restored";

  // A start without a wait gives up at once while the first runs.
  auto second = test::runProcess(holderExe(), {"try", "0"}, {}, std::chrono::seconds(60));
  EXPECT_EQ(second.exitCode, 3);
  EXPECT_EQ((*first)->wait(std::chrono::seconds(60)), 0);
}

TEST(SingleInstance, UpdatedStartWaitsForTheFirstToEnd) {
  auto first = startProcess(holderExe(), {"hold", "2000"}, "");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_NE(waitForHolder(), nullptr);
  auto r = test::runProcess(holderExe(), {"try", "15000"}, {}, std::chrono::seconds(60));
  EXPECT_EQ(r.exitCode, 0) << "took over within the wait";
  EXPECT_EQ((*first)->wait(std::chrono::seconds(30)), 0);
}

TEST(SingleInstance, UpdatedStartGivesUpWhenTheFirstOutlastsTheWait) {
  auto first = startProcess(holderExe(), {"hold", "25000"}, "");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_NE(waitForHolder(), nullptr);
  auto r = test::runProcess(holderExe(), {"try", "15000"}, {}, std::chrono::seconds(60));
  EXPECT_EQ(r.exitCode, 3) << "still held after 15 s";
  EXPECT_EQ((*first)->wait(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace ostrel
