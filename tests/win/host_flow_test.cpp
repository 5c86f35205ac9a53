// The window host's whole flow against the fake runtime DLL, found the way the real runtime
// is: through a client-state registry entry the test writes and the DLL at its place in the
// runtime folder. environment -> controller -> bounds -> document script -> page -> a page call
// as a web message -> the reply posted back -> close, with every fake object released.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/paths.h"
#include "sys/registry.h"
#include "sys/wide.h"
#include "sys/window_host.h"
#include "test_support.h"

namespace ostrel {
namespace {

constexpr const char* kUserEntry =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The lines of `log` contain each of `want` in this order.
::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& want) {
  size_t at = 0;
  for (auto& w : want) {
    size_t hit = log.find(w, at);
    if (hit == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order) " << w << "\n" << log;
    at = hit + w.size();
  }
  return ::testing::AssertionSuccess();
}

TEST(WindowHost, WholeFlowAgainstTheFakeRuntime) {
  std::string dir = test::scratchDir("wv2-fake");
  std::string runtime = joinPath(dir, "runtime", "120.0.1.0");
  std::string dll = joinPath(runtime, "EBWebView", "x64", "EmbeddedBrowserWebView.dll");
  test::writeText(dll, "");
  ASSERT_TRUE(CopyFileW(widen(test::hostPath(FAKE_RUNTIME_DLL)).c_str(), widen(dll).c_str(), FALSE));
  {
    auto key = reg::createKey(reg::Root::CurrentUser, kUserEntry, reg::kWrite);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(reg::writeString(*key, "EBWebView", runtime).has_value());
    ASSERT_TRUE(reg::writeString(*key, "pv", "120.0.1.0").has_value());
  }
  std::string data = joinPath(dir, "data");
  test::ScopedEnv env({{"LOCALAPPDATA", data}});

  WindowOptions opts;
  opts.title = "Ostrel: Pyreclash";
  opts.width = 640;
  opts.height = 480;
  auto host = createWindowHost(opts);
  (void)reg::deleteKeyTree(reg::Root::CurrentUser, kUserEntry);
  ASSERT_TRUE(host.has_value()) << host.error().message();
  WindowHost* h = host->get();

  std::vector<std::string> calls;
  h->bind("goEcho", [&](const std::string& args) -> Result<std::string> {
    calls.push_back(args);
    h->terminate();
    return args;
  });
  std::thread([h] { h->eval("window.fromWorker=1"); }).join();
  h->setHtml("<html><body>launcher page</body></html>");
  // Bounded: should the call never arrive, the loop still ends.
  std::jthread watchdog([h](std::stop_token st) {
    for (int i = 0; i < 600 && !st.stop_requested(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!st.stop_requested()) h->terminate();
  });
  h->run();
  watchdog.request_stop();
  watchdog.join();
  host->reset();

  HMODULE fake = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
  ASSERT_NE(fake, nullptr);
  auto logFn =
      reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(fake, "fakeRuntimeLog")));
  auto liveFn = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(fake, "fakeRuntimeLive")));
  ASSERT_TRUE(logFn && liveFn);
  std::string log = logFn();
  std::string userData = joinPath(data, "Ostrel", "Launcher", "WebView2");
  EXPECT_TRUE(
      inOrder(log, {"environment: check=1 kind=0 options=none data=" + userData, "controller for a window",
                    "devtools 0", "context menus 0", "bounds ", "document script with goEcho",
                    "page set after the script: <html><body>launcher page</body></html>",
                    "page navigation allowed", "reply {\"id\":1,\"ok\":true,\"value\":[1,\"two\"]}",
                    "link away cancelled", "new window suppressed", "close"}));
  EXPECT_NE(log.find("script window.fromWorker=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("\"id\":7"), std::string::npos) << "a message from another source is ignored\n" << log;
  EXPECT_EQ(log.find("handlers still registered"), std::string::npos) << log;
  EXPECT_EQ(calls, std::vector<std::string>{"[1,\"two\"]"});
  EXPECT_EQ(liveFn(), 0) << "every runtime object released";
}

}  // namespace
}  // namespace ostrel
