/*
 * Runs the App end to end against a local CDN, with test releases written into cdn_.root. Each
 * test gets its own subfolder, named after its scratch root, and OSTREL_LAUNCHER_CDN points there.
 * Fast tuning shortens the retries. Tests wait for background work by polling the state or the
 * recorded scripts. They call shutdown to join the tasks before checking the final results.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "app_fixture.h"
#include <filesystem>

#include "base/json.h"
#include "base/text.h"
#include "build_config.h"
#include "base/paths.h"
#include "crypto/crypto.h"
#include "media/media_cache.h"
#include "localdata/folders.h"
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
    // The per-test subfolder keeps tests that share one server from seeing each other's releases.
    sub_ = "app-" + baseName(root_) + "/";
    // Held in an optional so that a test can later emplace a different CDN address; the old value
    // is dropped first.
    cdnEnv_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
        {"OSTREL_LAUNCHER_CDN", cdn_.base + sub_}});
  }
  // Three channel attempts with 5 ms and 10 ms retry units keep failing paths short.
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
  // Nothing is published under sub_, so fetching the channel gets a 404 after the retries.
  app.refresh();
  UIState s = app.state();
  EXPECT_FALSE(s.online);
  EXPECT_FALSE(s.checking);
  EXPECT_NE(s.channelError.find("404"), std::string::npos) << s.channelError;
  // Pushes: "checking" first, the result last.
  ASSERT_EQ(host_.countScripts("window.onState"), 2u);
  // The first push, sent before the fetch, marks checking as true; the last one carries the
  // result.
  EXPECT_NE(host_.scripts()[0].find("\"checking\":true"), std::string::npos);
  EXPECT_NE(host_.lastState().find("\"checking\":false"), std::string::npos);
}

TEST_F(RefreshTest, InstallRepairAndPlayableState) {
  std::vector<test::GameFile> files = {
      {"Brennic.exe", "game program"}, {"data/a.bin", test::noise(70000, 1), true}, {"data/b.txt", "hello"}};
  test::Release rel = test::makeRelease("2.0.1", files, cdn_.root, sub_);
  App& app = makeApp(fast());
  app.refresh();
  UIState s = app.state();
  ASSERT_TRUE(s.online) << s.channelError;
  EXPECT_EQ(s.latest, "2.0.1");
  // 12 bytes of "game program", 70000 of noise and 5 of "hello".
  EXPECT_EQ(s.FullSize, int64_t(12 + 70000 + 5));
  app.shutdown();  // joins the media task
  // A channel without media has nothing to tell the page.
  EXPECT_EQ(host_.countScripts("window.onMedia"), 0u);

  // A fresh App over the same settings installs through the page function.
  app_.reset();
  // The new App reads the settings the first one left behind.
  App& app2 = makeApp(fast());
  app2.refresh();
  std::string dir = joinPath(root_, "Games");
  // An empty-string reply means the install was accepted and started.
  ASSERT_EQ(*app2.call("goInstall", "[" + json::quoteJson(dir) + "]"), "\"\"");
  auto inst = app2.currentInstaller();
  ASSERT_NE(inst, nullptr);
  // Polls up to 20 seconds, until the installer has stopped and reports a version.
  for (int i = 0; i < 2000 && (inst->running() || !inst->installedVersion()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(inst->installedVersion().value_or(""), "2.0.1");
  EXPECT_EQ(getSettings()->installDir, inst->dir());
  EXPECT_EQ(test::readText(joinPath(inst->dir(), "data", "b.txt")), "hello");

  // A broken file is repaired by "goRepair".
  test::writeText(joinPath(inst->dir(), "data", "b.txt"), "HELLO");
  // The repair job runs in the background, so its result is read through the state below.
  ASSERT_TRUE(app2.call("goRepair", "[]"));
  for (int i = 0; i < 2000; ++i) {
    UIState now = app2.state();
    // Stops once the job is no longer busy and its repair progress has moved past idle and scan.
    if (!now.busy && now.prog.repair && now.prog.phase != "idle" && now.prog.phase != "scan") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  app2.shutdown();  // joins the run task and its last push
  EXPECT_EQ(test::readText(joinPath(inst->dir(), "data", "b.txt")), "hello");
  UIState done = app2.state();
  EXPECT_EQ(done.installed, "2.0.1");
  EXPECT_FALSE(done.busy);
  EXPECT_EQ(done.prog.phase, "done");
  EXPECT_TRUE(done.prog.repair);
  // Only the changed b.txt needed fixing.
  EXPECT_EQ(done.prog.fixed, 1);
  EXPECT_NE(host_.lastState().find("\"busy\":false"), std::string::npos);
}

TEST_F(RefreshTest, InstallAnswersBusyWhileAnotherFolderRuns) {
  std::vector<test::GameFile> files = {{"Brennic.exe", "game program"}, {"big.bin", test::noise(4 << 20, 2)}};
  test::makeRelease("3.0.0", files, cdn_.root, sub_);
  updateSettings([](Settings& s) { s.limitMBs = 0; });
  App& app = makeApp(fast());
  app.refresh();
  ASSERT_TRUE(app.state().online);
  // Throttles the download so that the first install is still running when the second request
  // comes in.
  dlLimiter().set(1);
  std::string first = joinPath(root_, "First");
  ASSERT_EQ(*app.call("goInstall", "[" + json::quoteJson(first) + "]"), "\"\"");
  auto inst = app.currentInstaller();
  for (int i = 0; i < 500 && !inst->running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(inst->running());
  std::string stored = getSettings()->installDir;
  // While one folder installs, a request for another gets "busy". The stored folder and the
  // current installer stay as they were.
  EXPECT_EQ(*app.call("goInstall", "[" + json::quoteJson(joinPath(root_, "Second")) + "]"), "\"busy\"");
  EXPECT_EQ(getSettings()->installDir, stored);
  EXPECT_EQ(app.currentInstaller(), inst);
  // Closing during the download pauses it; the state keeps the partial download.
  app.shutdown();
  // The limit is set back after the pause so the throttle does not outlast this test.
  dlLimiter().set(0);
  EXPECT_FALSE(inst->running());
  EXPECT_EQ(inst->snapshot().phase, "paused");
  EXPECT_TRUE(inst->hasPartial());
}

TEST_F(RefreshTest, MediaNamedByTheChannelAreCachedAndServed) {
  test::Release rel = test::makeRelease("4.0.0", {{"Brennic.exe", "game program"}}, cdn_.root, sub_);
  std::string video = test::noise(300000, 7), music = test::noise(90000, 8);
  test::writeText(joinPath(cdn_.root, sub_ + "media/intro.mp4"), video);
  test::writeText(joinPath(cdn_.root, sub_ + "media/theme.ogg"), music);
  // Each media entry names its CDN path, SHA-256 and size; the channel is then published again
  // with them.
  rel.channel.media["video"] = {"media/intro.mp4", sha256Hex(video), static_cast<int64_t>(video.size())};
  rel.channel.media["music"] = {"media/theme.ogg", sha256Hex(music), static_cast<int64_t>(music.size())};
  test::publishChannel(cdn_.root, sub_ + "pc/latest.json", encodeChannel(rel.channel));

  App& app = makeApp(fast());
  app.refresh();
  ASSERT_TRUE(app.state().online) << app.state().channelError;
  // A second refresh right away finds the first synchronisation running or done: it runs
  // after it, finds the cache complete and tells the page again.
  ASSERT_TRUE(app.call("goRefresh", "[]"));
  const std::string told = "window.onMedia&&window.onMedia()";
  // Waits up to 30 seconds for the page to be told twice, once after each synchronisation.
  for (int i = 0; i < 3000 && host_.countScripts(told) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  app.shutdown();  // joins the refresh and the media tasks
  EXPECT_EQ(host_.countScripts(told), 2u);
  EXPECT_EQ(getSettings()->media, rel.channel.media);
  EXPECT_EQ(*app.call("goMedia", "[\"video\"]"), json::quoteJson(base64Encode(video)));
  EXPECT_EQ(*app.call("goMedia", "[\"music\"]"), json::quoteJson(base64Encode(music)));
  // The cached file under the data folder holds exactly the served bytes.
  EXPECT_EQ(test::readText(mediaPath(dataDir(), "video", rel.channel.media["video"])), video);

  // Offline, the recorded cache still plays, and no synchronisation tells the page anything.
  cdnEnv_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
      {"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:9/"}});
  // Clearing drops the scripts and actions recorded so far, so the count below covers only the
  // offline App.
  host_.clear();
  app_.reset();
  App& offline = makeApp(fast());
  offline.refresh();
  offline.shutdown();
  EXPECT_FALSE(offline.state().online);
  EXPECT_EQ(host_.countScripts("window.onMedia"), 0u);
  // Music recorded in the settings is still served from the cache.
  EXPECT_EQ(*offline.call("goMedia", "[\"music\"]"), json::quoteJson(base64Encode(music)));
}

TEST_F(RefreshTest, NewsAndCommunityLinksFromTheSiteAndTheirFallback) {
  const std::string siteDir = joinPath(cdn_.root, sub_ + "site");
  test::ScopedEnv site({{"OSTREL_LAUNCHER_SITE", cdn_.base + sub_ + "site"}});
  std::string items;
  // Ten items are written. Only the first uses plain HTTP, and it is left out, which leaves items
  // 2 to 9 within the limit of eight.
  for (int i = 1; i <= 10; ++i)
    items += strf(
        "<item><title> News %d </title><link>%s://news.example/%d</link>"
        "<pubDate>Sat, 01 Mar 2025 09:30:00 +0700</pubDate><category>event</category>"
        "<description>&lt;p&gt;Text %d&lt;/p&gt;</description></item>",
        i, i == 1 ? "http" : "https", i, i);
  test::writeText(joinPath(siteDir, "rss.xml"), "<rss><channel>" + items + "</channel></rss>");
  const std::string invite = std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/FoundInvite";
  const std::string fb = std::string("https://www.") + OSTREL_FACEBOOK_HOST;
  // The share link is not counted as a community link; the group, the page and the invite link
  // are.
  test::writeText(joinPath(siteDir, "index.html"),
                  "<a href=\"" + fb + "/sharer/sharer.php?u=x\">share</a><a href=\"" + fb +
                      "/groups/ostrel.group\">group</a><a href=\"" + fb +
                      "/ostrel.page\">page</a><a href=\"" + invite + "\">discord</a>");

  App& app = makeApp(fast());
  auto news = json::parse(*app.call("goNews", "[]"));
  ASSERT_TRUE(news && news->IsArray());
  ASSERT_EQ(news->Size(), 8u);  // at most eight; the plain-HTTP item is left out
  EXPECT_STREQ((*news)[0]["title"].GetString(), "News 2");
  EXPECT_STREQ((*news)[0]["link"].GetString(), "https://news.example/2");
  // The RSS date is turned into ISO 8601, keeping its +0700 offset.
  EXPECT_STREQ((*news)[0]["date"].GetString(), "2025-03-01T09:30:00+07:00");
  // The escaped HTML in the description is decoded, its tags are stripped and the spaces are
  // trimmed.
  EXPECT_STREQ((*news)[0]["text"].GetString(), "Text 2");
  EXPECT_STREQ((*news)[7]["title"].GetString(), "News 9");
  EXPECT_EQ(getSettings()->lastNews.size(), 8u);

  auto social = json::parse(*app.call("goSocial", "[]"));
  ASSERT_TRUE(social && social->IsObject());
  EXPECT_STREQ((*social)["discord"].GetString(), invite.c_str());
  EXPECT_STREQ((*social)["group"].GetString(), (fb + "/groups/ostrel.group").c_str());
  EXPECT_STREQ((*social)["fanpage"].GetString(), (fb + "/ostrel.page").c_str());
  // With no site link found in the page, the site address is given with a trailing slash.
  EXPECT_STREQ((*social)["site"].GetString(), (cdn_.base + sub_ + "site/").c_str());

  // The site gone: both answer what they last found.
  std::string lastNews = *app.call("goNews", "[]");
  std::string lastSocial = *app.call("goSocial", "[]");
  // With the site folder removed, both calls must return what they returned last time.
  std::filesystem::remove_all(fsPath(siteDir));
  EXPECT_EQ(*app.call("goNews", "[]"), lastNews);
  EXPECT_EQ(*app.call("goSocial", "[]"), lastSocial);
  // Neither call asked the shell to open a link or a folder.
  EXPECT_TRUE(host_.actions().empty());
}

}  // namespace
}  // namespace ostrel
