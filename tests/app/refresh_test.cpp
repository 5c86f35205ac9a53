#include <gtest/gtest.h>

#include "app/app.h"
#include "app_fixture.h"
#include "base/paths.h"
#include "game_fixture.h"
#include "installer/limiter.h"

namespace ostrel {
namespace {

// The channel refresh and a whole run against the nginx CDN, through the App.
class RefreshTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    cdn_ = test::nginxCdn();
    sub_ = "app-" + baseName(root_) + "/";
    cdnEnv_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
        {"OSTREL_LAUNCHER_CDN", cdn_.base + sub_}});
  }
  AppTuning fast() {
    AppTuning t;
    t.channelAttempts = 3;
    t.channelRetryUnit = std::chrono::milliseconds(5);
    t.installer.retryUnit = std::chrono::milliseconds(10);
    return t;
  }
  test::Cdn cdn_;
  std::string sub_;
  std::optional<test::ScopedEnv> cdnEnv_;
};

TEST_F(RefreshTest, FailedChannelKeepsTheOfflineStateAndReportsTheError) {
  App& app = makeApp(fast());
  app.refresh();
  UIState s = app.state();
  EXPECT_FALSE(s.Online);
  EXPECT_FALSE(s.Checking);
  EXPECT_NE(s.ChannelError.find("404"), std::string::npos) << s.ChannelError;
  // Pushes: "checking" first, the result last.
  ASSERT_EQ(host_.countScripts("window.onState"), 2u);
  EXPECT_NE(host_.scripts()[0].find("\"checking\":true"), std::string::npos);
  EXPECT_NE(host_.lastState().find("\"checking\":false"), std::string::npos);
}

TEST_F(RefreshTest, InstallRepairAndPlayableState) {
  std::vector<test::GameFile> files = {{"Brennic.exe", "game program"}, {"data/a.bin", test::noise(70000, 1), true},
                                       {"data/b.txt", "hello"}};
  test::Release rel = test::makeRelease("2.0.1", files, cdn_.root, sub_);
  bool mediaAsked = false;
  AppHooks h;
  h.syncMedia = [&](const Context&, const Channel& ch, std::function<void()> ready) {
    mediaAsked = ch.Game.Version == "2.0.1";
    ready();
  };
  App& app = makeApp(fast(), h);
  app.refresh();
  UIState s = app.state();
  ASSERT_TRUE(s.Online) << s.ChannelError;
  EXPECT_EQ(s.Latest, "2.0.1");
  EXPECT_EQ(s.FullSize, int64_t(12 + 70000 + 5));
  app.shutdown();  // joins the media task
  EXPECT_TRUE(mediaAsked);
  EXPECT_EQ(host_.countScripts("window.onMedia&&window.onMedia()"), 1u);

  // A fresh App over the same settings installs through the page function.
  app_.reset();
  App& app2 = makeApp(fast());
  app2.refresh();
  std::string dir = joinPath(root_, "Games");
  ASSERT_EQ(*app2.call("goInstall", "[" + json::quoteJson(dir) + "]"), "\"\"");
  auto inst = app2.currentInstaller();
  ASSERT_NE(inst, nullptr);
  for (int i = 0; i < 2000 && (inst->Running() || !inst->InstalledVersion()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(inst->InstalledVersion().value_or(""), "2.0.1");
  EXPECT_EQ(getSettings()->InstallDir, inst->Dir());
  EXPECT_EQ(test::readText(joinPath(inst->Dir(), "data", "b.txt")), "hello");

  // A broken file is repaired by "goRepair".
  test::writeText(joinPath(inst->Dir(), "data", "b.txt"), "HELLO");
  ASSERT_TRUE(app2.call("goRepair", "[]"));
  for (int i = 0; i < 2000; ++i) {
    UIState now = app2.state();
    if (!now.Busy && now.Prog.Repair && now.Prog.Phase != "idle" && now.Prog.Phase != "scan") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  app2.shutdown();  // joins the run task and its last push
  EXPECT_EQ(test::readText(joinPath(inst->Dir(), "data", "b.txt")), "hello");
  UIState done = app2.state();
  EXPECT_EQ(done.Installed, "2.0.1");
  EXPECT_FALSE(done.Busy);
  EXPECT_EQ(done.Prog.Phase, "done");
  EXPECT_TRUE(done.Prog.Repair);
  EXPECT_EQ(done.Prog.Fixed, 1);
  EXPECT_NE(host_.lastState().find("\"busy\":false"), std::string::npos);
}

TEST_F(RefreshTest, InstallAnswersBusyWhileAnotherFolderRuns) {
  std::vector<test::GameFile> files = {{"Brennic.exe", "game program"}, {"big.bin", test::noise(4 << 20, 2)}};
  test::makeRelease("3.0.0", files, cdn_.root, sub_);
  updateSettings([](Settings& s) { s.LimitMBs = 0; });
  App& app = makeApp(fast());
  app.refresh();
  ASSERT_TRUE(app.state().Online);
  dlLimiter().set(1);
  std::string first = joinPath(root_, "First");
  ASSERT_EQ(*app.call("goInstall", "[" + json::quoteJson(first) + "]"), "\"\"");
  auto inst = app.currentInstaller();
  for (int i = 0; i < 500 && !inst->Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(inst->Running());
  std::string stored = getSettings()->InstallDir;
  EXPECT_EQ(*app.call("goInstall", "[" + json::quoteJson(joinPath(root_, "Second")) + "]"), "\"busy\"");
  EXPECT_EQ(getSettings()->InstallDir, stored);
  EXPECT_EQ(app.currentInstaller(), inst);
  // Closing during the download pauses it; the state keeps the partial download.
  app.shutdown();
  dlLimiter().set(0);
  EXPECT_FALSE(inst->Running());
  EXPECT_EQ(inst->Snapshot().Phase, "paused");
  EXPECT_TRUE(inst->HasPartial());
}

}  // namespace
}  // namespace ostrel
