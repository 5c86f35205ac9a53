// The Windows launcher replacing itself under Wine: a copy of OstrelLauncher.exe with the
// fake web view runtime reads a channel naming OstrelLauncherNext.exe, swaps it in, and the
// next build starts with "--updated --portable", reports its start and removes ".old".
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "base/paths.h"
#include "channel/channel.h"
#include "crypto/crypto.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/wide.h"
#include "fake_runtime_install.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Ids of the running processes whose program is `exe`: the copies this test started.
std::vector<DWORD> copiesOf(const std::string& exe) {
  std::vector<DWORD> out;
  // Snapshot of every process in the system; if it cannot be taken, the list comes back empty and
  // the caller sees "not running".
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
    // Limited-information access is enough to read the image name; processes that refuse even that
    // are skipped, not treated as errors.
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
    if (!p) continue;
    wchar_t buf[MAX_PATH * 2];
    // On input this is the buffer size in characters; on success the call overwrites it with the
    // length written, without the terminator, so the wstring below holds exactly the path.
    DWORD n = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(p, 0, buf, &n) && samePathText(narrow(std::wstring(buf, n)), exe))
      out.push_back(pe.th32ProcessID);
    // Closed whether or not the process matched, so each opened handle is released on every
    // iteration.
    CloseHandle(p);
  }
  CloseHandle(snap);
  return out;
}

// Polls four times a second for `seconds` seconds, then checks once more, so a condition that
// turns true during the last sleep still counts: 60 seconds gives 240 polls plus the final check.
bool waitFor(const std::function<bool()>& cond, int seconds) {
  for (int i = 0; i < seconds * 4; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return cond();
}

TEST(SelfUpdateWindow, NextBuildReplacesTheRunningLauncher) {
  std::string dir = test::scratchDir("self-update-window");
  auto installed = test::installFakeRuntime(dir, test::hostPath(FAKE_RUNTIME_DLL));
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  // The destructor removes the runtime registration even when an ASSERT below returns early from
  // the test.
  struct DropKey {
    ~DropKey() { test::removeFakeRuntime(); }
  } dropKey;

  std::string exe = joinPath(dir, "home", "OstrelLauncher.exe");
  test::writeText(exe, test::readText(test::launcherExe()));
  std::string next = test::readText(test::hostPath(NEXT_LAUNCHER_EXE));
  test::Cdn cdn = test::nginxCdn();
  const std::string sub = "selfupd-window/";
  // NEXT_VERSION is pasted by literal concatenation, so the file lands at the same relative path
  // the channel names.
  test::writeText(joinRel(cdn.root, sub + "launcher/" NEXT_VERSION "/OstrelLauncher.exe"), next);
  Channel ch;
  ch.schema = 1;
  ch.game.version = "1.0.0";
  ch.game.manifest = "manifests/1.0.0.json";  // never fetched: the update comes first
  ch.launcher = ChannelLauncher{NEXT_VERSION, "launcher/" NEXT_VERSION "/OstrelLauncher.exe", sha256Hex(next),
                                static_cast<int64_t>(next.size())};
  // The launcher is pointed at cdn.base + sub, so both this channel file and the relative launcher
  // path resolve inside the same sub folder.
  test::publishChannel(cdn.root, sub + "pc/latest.json", encodeChannel(ch));

  std::string data = joinPath(dir, "data");
  test::ScopedEnv env({{"LOCALAPPDATA", data},
                       {"OSTREL_LAUNCHER_CDN", cdn.base + sub},
                       {"OSTREL_LAUNCHER_NO_SELFUPDATE", ""},
                       {"OSTREL_LAUNCHER_PORTABLE", ""}});
  auto old = startProcess(exe, {"--portable"}, parentDir(exe));
  ASSERT_TRUE(old) << old.error().message();
  std::optional<int> code;
  // Up to 180 one-second waits; `code` stays empty if the old copy never ends, which the assert
  // below reports along with the log.
  for (int i = 0; i < 180 && !code; ++i) code = (*old)->wait(std::chrono::seconds(1));
  std::string log = joinPath(data, "Ostrel", "Launcher", "launcher.log");
  ASSERT_TRUE(code) << "the old launcher did not end\n" << test::readText(log);
  EXPECT_EQ(*code, 0);

  // The next build removes ".old" only after it has started, so the file's disappearance is the
  // sign the handover finished.
  EXPECT_TRUE(waitFor([&] { return !pathExists(exe + ".old"); }, 60)) << test::readText(log);
  EXPECT_TRUE(test::readText(exe) == next);
  EXPECT_NE(test::readText(log).find("Ostrel launcher " NEXT_VERSION " args=[--updated --portable]"),
            std::string::npos)
      << test::readText(log);
  EXPECT_FALSE(copiesOf(exe).empty()) << "the next build is not running";

  // Ends every copy still running from the scratch home, waiting up to 30 s each, so the started
  // build does not outlive the test; SYNCHRONIZE is what allows the wait.
  for (DWORD pid : copiesOf(exe)) {
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
      TerminateProcess(p, 0);
      WaitForSingleObject(p, 30000);
      CloseHandle(p);
    }
  }
}

}  // namespace
}  // namespace ostrel
