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
#include "fake_runtime_install.h"
#include "test_support.h"

namespace ostrel {
namespace {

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
  auto installed = test::installFakeRuntime(dir, test::hostPath(FAKE_RUNTIME_DLL));
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  std::string data = joinPath(dir, "data");
  test::ScopedEnv env({{"LOCALAPPDATA", data}});

  WindowOptions opts;
  opts.title = "Ostrel: Pyreclash";
  opts.width = 640;
  opts.height = 480;
  auto host = createWindowHost(opts);
  test::removeFakeRuntime();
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
