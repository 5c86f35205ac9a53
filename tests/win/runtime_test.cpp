// Finding the web view runtime through real registry entries (Wine's registry) and a fake
// runtime folder on disk.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "sys/registry.h"
#include "sys/webview2_runtime.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Each test writes its entries below this ClientState path, in three places: the machine root
// through WOW6432Node, the machine root directly, and the current user.
constexpr const char* kState = "Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Entry {
  reg::Root root;
  std::string path;
};
const Entry kMachine32{reg::Root::LocalMachine, std::string("SOFTWARE\\WOW6432Node\\") + kState};
const Entry kMachine{reg::Root::LocalMachine, std::string("SOFTWARE\\") + kState};
const Entry kUser{reg::Root::CurrentUser, std::string("SOFTWARE\\") + kState};

class RuntimeFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::scratchDir("wv2-runtime");
    // Entries are cleared before each test as well as after it, because the tests share the real
    // registry and a run that stopped early can leave keys behind; NothingInstalledIsAnError
    // depends on none existing.
    clear();
  }
  void TearDown() override { clear(); }
  void clear() {
    // The result is discarded because most of these keys do not exist when clear runs.
    for (auto* e : {&kMachine32, &kMachine, &kUser}) (void)reg::deleteKeyTree(e->root, e->path);
  }
  // A runtime folder named after its version, with or without its DLL, and its entry.
  std::string install(const Entry& e, const std::string& version, bool withDll, bool withPv) {
    // The version is the folder's last component, which lets the finder take the version from the
    // folder name when no "pv" value is written. Both machine entries share "machine", so only
    // their versions keep their folders apart.
    std::string folder = joinPath(dir_, e.root == reg::Root::CurrentUser ? "user" : "machine", version);
    if (withDll) {
      // Only the file's presence at this path matters, so two bytes are enough;
      // PerUserEntryWithItsDll expects rt->dll to be exactly this path.
      test::writeText(joinPath(folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"), "MZ");
    } else {
      // A placeholder file still creates the folder, so the entry points at an existing folder
      // that has no DLL.
      test::writeText(joinPath(folder, "readme.txt"), "");
    }
    auto key = reg::createKey(e.root, e.path, reg::kWrite);
    EXPECT_TRUE(key.has_value());
    EXPECT_TRUE(reg::writeString(*key, "EBWebView", folder).has_value());
    if (withPv) {
      EXPECT_TRUE(reg::writeString(*key, "pv", version).has_value());
    }
    return folder;
  }
  std::string dir_;
};

TEST_F(RuntimeFinder, NothingInstalledIsAnError) {
  auto rt = findWebView2Runtime();
  ASSERT_FALSE(rt.has_value());
  EXPECT_EQ(rt.error().message(), "no web view runtime installed");
}

TEST_F(RuntimeFinder, PerUserEntryWithItsDll) {
  std::string folder = install(kUser, "120.0.2210.91", true, true);
  auto rt = findWebView2Runtime();
  ASSERT_TRUE(rt.has_value()) << rt.error().message();
  EXPECT_EQ(rt->version, "120.0.2210.91");
  EXPECT_EQ(rt->folder, folder);
  EXPECT_EQ(rt->dll, folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

// The 125 entry has no DLL and is skipped. The 121 entry has no "pv" but gets its version from its
// folder, so it beats 119 and wins.
TEST_F(RuntimeFinder, NewestUsableEntryWins) {
  install(kMachine32, "119.0.1.0", true, true);
  std::string user = install(kUser, "121.0.5.2", true, false);  // version from the folder name
  install(kMachine, "125.0.0.0", false, true);                  // no DLL: not usable
  auto rt = findWebView2Runtime();
  ASSERT_TRUE(rt.has_value()) << rt.error().message();
  EXPECT_EQ(rt->version, "121.0.5.2");
  EXPECT_EQ(rt->folder, user);
}

TEST_F(RuntimeFinder, TooOldOrUnreadableVersionIsSkipped) {
  install(kUser, "85.0.9.9", true, true);
  install(kMachine32, "not-a-version", true, true);
  EXPECT_FALSE(findWebView2Runtime().has_value());
}

TEST(RuntimeVersions, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"86.0.616.0", "86.0.616.0", 0},
      {"86.0.616.1", "86.0.616.0", 1},
      {"100.0.0.0", "86.9.9.9", 1},
      {"86.0.616", "86.0.616.0", 0},
      {"x", "1.0", -1},
      {"1..2", "1.0", -1},
  };
  for (auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(RuntimeLoad, DllWithoutTheExportIsAnError) {
  std::string dir = test::scratchDir("wv2-load");
  std::string fake = joinPath(dir, "EmbeddedBrowserWebView.dll");
  test::writeText(fake, "not a program");
  // The runtime is given as version, folder, DLL. A text file is not a loadable library, so
  // loading must fail instead of returning an entry point.
  auto fn = loadWebView2Runtime({"120.0.0.0", dir, fake});
  EXPECT_FALSE(fn.has_value());
}

}  // namespace
}  // namespace ostrel
