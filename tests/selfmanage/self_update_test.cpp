#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/crypto.h"
#include "fault_server.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "selfmanage/self_update.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

#ifdef _WIN32
constexpr const char* kExeName = "OstrelLauncher.exe";
#else
constexpr const char* kExeName = "OstrelLauncher";
#endif

TEST(VersionNewer, ComparesDecimalParts) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"1.0.10", "1.0.9", true},     {"1.0.9", "1.0.10", false}, {"1.1", "1.1.0", false},
      {"1.1.0", "1.1", false},       {"2", "1.9.9", true},       {"1.0.5-beta", "1.0.5", false},
      {"1.0.5", "1.0.5-beta", true}, {"", "0", false},           {"1.0.6", "", true},
      {"1.0.5", "1.0.5", false},     {"+2", "1", true},          {"-1", "0", false},
      {"1..2", "1.0.1", true},       {"1.0.x", "1.0.0", false},  {"1.99999999999999999999999", "1.9", true},
  };
  for (auto& c : cases) EXPECT_EQ(versionNewer(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(LauncherOffered, NewerThanOwnAndThanAFailedBuild) {
  Channel ch;
  EXPECT_FALSE(launcherOffered(ch, "1.0.5", ""));  // no launcher record
  ch.launcher = ChannelLauncher{"1.0.6", "l/x", "ab", 1};
  EXPECT_TRUE(launcherOffered(ch, "1.0.5", ""));
  EXPECT_FALSE(launcherOffered(ch, "1.0.6", ""));
  EXPECT_FALSE(launcherOffered(ch, "1.0.5", "1.0.6"));  // that build failed to start
  EXPECT_TRUE(launcherOffered(ch, "1.0.5", "1.0.5.9"));
  ch.launcher->version = "1.0.7";
  EXPECT_TRUE(launcherOffered(ch, "1.0.5", "1.0.6"));  // a newer build is tried again
}

// A copy of the fake launcher as E in a scratch folder with its own data folder; the new
// build is the same program made larger, so every run says which build it is by its size.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::scratchDir(std::string("self-update-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    exe_ = joinPath(dir_, "home", kExeName);
    oldBuild_ = test::readText(test::hostPath(FAKE_LAUNCHER_EXE));
    newBuild_ = oldBuild_ + std::string(4096, 'n');
    test::writeText(exe_, oldBuild_);
    ensureExecutable(exe_);
    out_ = joinPath(dir_, "runs.txt");
    env_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
        {"LOCALAPPDATA", joinPath(dir_, "appdata")},
        {"OSTREL_TEST_FAKE_OUT", out_},
        {"OSTREL_TEST_FAKE_MODE", "start"}});
    ASSERT_TRUE(makeDirs(dataDir()));
    loadSettings();
  }

  Channel channelFor(const std::string& url, const std::string& body, int64_t size) {
    Channel ch;
    ch.launcher = ChannelLauncher{"1.0.6", url, sha256Hex(body), size};
    return ch;
  }
  // The lines the started builds wrote, waiting (bounded) until there are `n`.
  std::vector<std::string> runs(size_t n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      if (pathExists(out_))
        for (auto& l : splitLines(test::readText(out_)))
          if (!l.empty()) lines.push_back(l);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return lines;
  }
  static std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(s.substr(start, nl - start));
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
  }
  std::string sizeOf(const std::string& build) { return std::to_string(build.size()); }
  void expectUntouched() {
    EXPECT_EQ(test::readText(exe_), oldBuild_);
    EXPECT_FALSE(pathExists(exe_ + ".new"));
    EXPECT_FALSE(pathExists(exe_ + ".old"));
  }

  std::string dir_, exe_, out_, oldBuild_, newBuild_;
  std::optional<test::ScopedEnv> env_;
};

// The whole exchange against nginx: the build is checked (an upper-case digest is fine),
// swapped in, started with "--updated" and the exactly spelled "--portable" only, reports its
// start, and removes the old build. With no size given there is no progress to report.
TEST_F(SelfUpdate, SwapsRestartsAndTheNewCopyCleansUp) {
  test::Cdn cdn = test::nginxCdn();
  test::ScopedEnv cdnEnv({{"OSTREL_LAUNCHER_CDN", cdn.base}});
  const std::string url = "selfupd/" + baseName(dir_) + "/launcher/1.0.6/" + kExeName;
  test::writeText(joinRel(cdn.root, url), newBuild_);

  for (int64_t size : {static_cast<int64_t>(newBuild_.size()), int64_t{0}}) {
    SCOPED_TRACE(size);
    test::writeText(exe_, oldBuild_);
    ensureExecutable(exe_);
    removeFile(out_);
    Channel ch = channelFor(url, newBuild_, size);
    for (auto& c : ch.launcher->sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<int> pcts;
    auto u = selfUpdateAt(Context::background(), ch, [&](int p) { pcts.push_back(p); }, exe_,
                          {"--portable", "other", "--PORTABLE", "--updated"});
    ASSERT_TRUE(u) << u.error().message();
    EXPECT_EQ(test::readText(exe_), newBuild_);
    EXPECT_EQ(test::readText(exe_ + ".old"), oldBuild_);
    EXPECT_FALSE(pathExists(exe_ + ".new"));
    if (size > 0) {
      ASSERT_FALSE(pcts.empty());
      EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
      EXPECT_EQ(pcts.back(), 100);
    } else {
      EXPECT_TRUE(pcts.empty());
    }

    EXPECT_TRUE(awaitNewSelf(*u, std::chrono::seconds(30)));
    std::optional<int> code;
    for (int i = 0; i < 30 && !code; ++i) code = u->child->wait(std::chrono::seconds(1));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(runs(1), std::vector<std::string>{sizeOf(newBuild_) + " --updated --portable"});
    EXPECT_EQ(test::readText(exe_), newBuild_);
    EXPECT_FALSE(pathExists(exe_ + ".old"));
    EXPECT_FALSE(pathExists(exe_ + ".started"));
    EXPECT_TRUE(getSettings()->failedLauncher.empty());
  }
}

// Every way the download can fail leaves E as it was and no ".new" behind.
TEST_F(SelfUpdate, FailedDownloadsLeaveTheLauncherAlone) {
  const std::string body(300 * 1024, 'b');
  test::FaultServer srv([&](const test::FaultRequest& req) {
    test::FaultResponse r;
    r.body = body;
    if (req.path == "/missing") r.status = 404, r.body = "no";
    if (req.path == "/stall") r.stallAfter = 1000;
    return r;
  });
  test::ScopedEnv cdnEnv({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  SelfUpdateTuning quick;
  quick.stallLimit = std::chrono::milliseconds(300);
  quick.stallCheck = std::chrono::milliseconds(50);
  quick.unknownSizeCap = 200 * 1024;
  const auto n = static_cast<int64_t>(body.size());

  struct Case {
    std::string name;
    std::string exe;
    Channel ch;
    std::string want;
  } cases[] = {
      {"no exe path", "", channelFor("ok", body, n), "no exe path"},
      {"no launcher", exe_, Channel{}, "channel has no launcher"},
      {"no digest", exe_, channelFor("ok", "", n), "channel has no launcher"},
      {"wrong digest", exe_, channelFor("ok", body + "x", n), "launcher update checksum mismatch"},
      {"shorter than size", exe_, channelFor("ok", body, n + 1), "launcher update checksum mismatch"},
      {"longer than size", exe_, channelFor("ok", body, n / 2), "launcher update checksum mismatch"},
      {"HTTP 404", exe_, channelFor("missing", body, n), "HTTP 404"},
      {"no size, above the cap", exe_, channelFor("ok", body, 0), "launcher update larger than 204800 bytes"},
      {"stalled", exe_, channelFor("stall", body, n), "network timeout: no data for 300 ms"},
  };
  cases[2].ch.launcher->sha256.clear();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> pcts;
    auto u = selfUpdateAt(
        Context::background(), c.ch, [&](int p) { pcts.push_back(p); }, c.exe, {}, quick);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().message(), c.want);
    expectUntouched();
    // Past a positive size the percent goes above 100 once, and nothing more is taken.
    if (c.name == "longer than size") {
      ASSERT_FALSE(pcts.empty());
      EXPECT_GT(pcts.back(), 100);
      EXPECT_EQ(std::count_if(pcts.begin(), pcts.end(), [](int p) { return p > 100; }), 1);
    }
  }
  EXPECT_TRUE(runs(0).empty());  // nothing was started
}

// A build that cannot be started at all: E is restored and the download waits at ".new".
TEST_F(SelfUpdate, RestartFailureUndoesTheExchange) {
  const std::string bad = "this is not a program\n";
  test::FaultServer srv([&](const test::FaultRequest&) {
    test::FaultResponse r;
    r.body = bad;
    return r;
  });
  test::ScopedEnv cdnEnv({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  auto u = selfUpdateAt(Context::background(), channelFor("bad", bad, 0), nullptr, exe_, {});
  ASSERT_FALSE(u);
  EXPECT_EQ(test::readText(exe_), oldBuild_);
  EXPECT_EQ(test::readText(exe_ + ".new"), bad);
  EXPECT_FALSE(pathExists(exe_ + ".old"));
}

// A new copy that ends without reporting, or stays silent past the wait, is given up: the old
// build returns to E, the new one waits at ".new", the version is remembered and the old build
// starts again the way the new copy was started.
TEST_F(SelfUpdate, NewCopyThatDoesNotStartIsUndone) {
  test::FaultServer srv([&](const test::FaultRequest&) {
    test::FaultResponse r;
    r.body = newBuild_;
    return r;
  });
  test::ScopedEnv cdnEnv({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  for (const char* mode : {"exit", "silent"}) {
    SCOPED_TRACE(mode);
    test::ScopedEnv modeEnv({{"OSTREL_TEST_FAKE_MODE", mode}});
    updateSettings([](Settings& s) { s.failedLauncher.clear(); });
    removeFile(exe_ + ".new");
    removeFile(out_);
    auto u =
        selfUpdateAt(Context::background(), channelFor("new", newBuild_, 0), nullptr, exe_, {"--portable"});
    ASSERT_TRUE(u) << u.error().message();
    EXPECT_FALSE(awaitNewSelf(*u, std::chrono::seconds(1)));
    EXPECT_EQ(test::readText(exe_), oldBuild_);
    EXPECT_EQ(test::readText(exe_ + ".new"), newBuild_);
    EXPECT_FALSE(pathExists(exe_ + ".old"));
    EXPECT_EQ(getSettings()->failedLauncher, "1.0.6");
    EXPECT_NE(test::readText(settingsPath()).find("\"failed_launcher\": \"1.0.6\""), std::string::npos);
    auto lines = runs(2);
    EXPECT_EQ(lines, (std::vector<std::string>{sizeOf(newBuild_) + " --updated --portable",
                                               sizeOf(oldBuild_) + " --updated --portable"}));
    u->child->wait(std::chrono::seconds(10));
  }
}

// A report naming another process is not the new copy's: it does not count.
TEST_F(SelfUpdate, ReportMustNameTheStartedProcess) {
  test::FaultServer srv([&](const test::FaultRequest&) {
    test::FaultResponse r;
    r.body = newBuild_;
    return r;
  });
  test::ScopedEnv cdnEnv({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  test::ScopedEnv modeEnv({{"OSTREL_TEST_FAKE_MODE", "silent"}});
  auto u = selfUpdateAt(Context::background(), channelFor("new", newBuild_, 0), nullptr, exe_, {});
  ASSERT_TRUE(u) << u.error().message();
  test::writeText(exe_ + ".started", std::to_string(u->child->pid() + 1));
  EXPECT_FALSE(awaitNewSelf(*u, std::chrono::milliseconds(500)));
  EXPECT_EQ(test::readText(exe_), oldBuild_);
  u->child->wait(std::chrono::seconds(10));
}

// Leftovers go; an ".old" that cannot be deleted is retried a bounded number of times and then
// left for a later start.
TEST_F(SelfUpdate, CleanupRemovesLeftoversAndGivesUpOnAStuckOld) {
  test::writeText(exe_ + ".old", "old");
  test::writeText(exe_ + ".new", "new");
  test::writeText(exe_ + ".started", "1");
  cleanupOldSelfAt(exe_, 10, std::chrono::milliseconds(10));
  EXPECT_FALSE(pathExists(exe_ + ".old"));
  EXPECT_FALSE(pathExists(exe_ + ".new"));
  EXPECT_FALSE(pathExists(exe_ + ".started"));

  // A folder at the name is never deleted: every attempt fails.
  test::writeText(joinPath(exe_ + ".old", "inside"), "x");
  test::writeText(exe_ + ".new", "new");
  cleanupOldSelfAt(exe_, 3, std::chrono::milliseconds(10));
  EXPECT_TRUE(pathExists(joinPath(exe_ + ".old", "inside")));
  EXPECT_FALSE(pathExists(exe_ + ".new"));
  EXPECT_EQ(test::readText(exe_), oldBuild_);
}

}  // namespace
}  // namespace ostrel
