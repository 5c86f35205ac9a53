/*
 * Runs newsRequest and socialRequest against a local site whose answer each test changes as it
 * goes. newsRequest fetches the site's "/rss.xml", stores a good list in the settings and falls
 * back to the stored list on failure. socialRequest fetches the site's home page and lays the
 * found and stored links over the built-in ones. Site records every requested path so that a test
 * can check which address was fetched, and one test writes and reloads the process settings file
 * under a scratch LOCALAPPDATA.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "build_config.h"
#include "fault_server.h"
#include "localdata/folders.h"
#include "media/links.h"
#include "media/news_feed.h"
#include "media/social.h"
#include "mem_settings.h"
#include "test_support.h"

namespace ostrel {
namespace {

using test::FaultRequest;
using test::FaultResponse;
using test::FaultServer;

// Reads a feed fixture from the source tree named by OSTREL_TEST_SOURCE.
std::string feedFile(const std::string& name) {
  return test::readText(test::testEnvPath("OSTREL_TEST_SOURCE") + "/tests/media/feeds/" + name);
}

// A web site whose answers the test changes as it goes.
class Site {
 public:
  // Each request is logged and answered under the same mutex that answer() takes, so a handler
  // swapped mid-test is used either whole or not at all.
  Site()
      : srv_([this](const FaultRequest& req) {
          std::lock_guard g(mu_);
          paths_.push_back(req.path);
          return answer_(req);
        }) {}
  void answer(std::function<FaultResponse(const FaultRequest&)> f) {
    std::lock_guard g(mu_);
    answer_ = std::move(f);
  }
  void serve(std::string body, int status = 200) {
    answer([body = std::move(body), status](const FaultRequest&) {
      FaultResponse r;
      r.status = status;
      r.body = body;
      return r;
    });
  }
  std::string base() const { return srv_.base(); }
  std::vector<std::string> paths() {
    std::lock_guard g(mu_);
    return paths_;
  }

 private:
  std::mutex mu_;
  // Until a test serves something, requests get a default FaultResponse.
  std::function<FaultResponse(const FaultRequest&)> answer_ = [](const FaultRequest&) {
    return FaultResponse{};
  };
  std::vector<std::string> paths_;
  // Declared last, so it is built after the mutex, handler and log it uses, and destroyed before
  // them.
  FaultServer srv_;
};

TEST(NewsRequest, StoresGoodListsAndFallsBackToThem) {
  Site site;
  test::ScopedEnv env({{"OSTREL_LAUNCHER_SITE", site.base()}});
  test::MemSettings settings;
  Context app = Context::background();

  site.serve("", 503);  // first start, no feed: nothing cached yet
  EXPECT_TRUE(newsRequest(app, settings.access()).empty());
  // A failed request with nothing stored writes nothing.
  EXPECT_EQ(settings.updates(), 0);

  site.serve(feedFile("real_shape.xml"));
  auto good = newsRequest(app, settings.access());
  // The fixture yields 8 items, and this good list is stored in one update.
  ASSERT_EQ(good.size(), 8u);
  EXPECT_EQ(site.paths().back(), "/rss.xml");
  EXPECT_EQ(settings.get()->lastNews, good);
  EXPECT_EQ(settings.updates(), 1);

  // Every failure returns the stored list and leaves the settings alone.
  const std::pair<const char*, std::function<void()>> failures[] = {
      {"status 500", [&] { site.serve("x", 500); }},
      {"malformed", [&] { site.serve("<rss><channel><item>"); }},
      {"no usable item",
       [&] { site.serve("<rss><channel><item><link>http://x/</link></item></channel></rss>"); }},
      {"over 4 MiB, cut",
       [&] { site.serve("<rss><channel>" + std::string(4 << 20, ' ') + "</channel></rss>"); }},
  };
  // Every failure case must return the list stored above and add no update.
  for (auto& [name, setUp] : failures) {
    setUp();
    EXPECT_EQ(newsRequest(app, settings.access()), good) << name;
    EXPECT_EQ(settings.updates(), 1) << name;
  }

  // A stalled feed ends with the request's deadline (here the caller's, shorter than 15 s).
  site.answer([](const FaultRequest&) {
    FaultResponse r;
    r.body = "<rss><channel>";
    r.stallAfter = 4;
    return r;
  });
  // With one second against a stalled body, the call returns the stored list instead of waiting
  // on.
  EXPECT_EQ(newsRequest(app.withTimeout(std::chrono::seconds(1)), settings.access()), good);
}

TEST(NewsRequest, WritesTheProcessSettingsFile) {
  Site site;
  site.serve(feedFile("hostile.xml"));
  std::string appData = test::scratchDir("news-settings");
  // LOCALAPPDATA points the settings file into the scratch folder, so settingsPath names a file
  // this test owns.
  test::ScopedEnv env({{"OSTREL_LAUNCHER_SITE", site.base()}, {"LOCALAPPDATA", appData}});
  // Loads the settings before the request, and again at the end to check the stored list survives
  // a round trip through the file.
  loadSettings();
  auto got = newsRequest(Context::background());
  ASSERT_EQ(got.size(), 3u);
  std::string file = test::readText(settingsPath());
  // Markup from the feed is stored escaped, never as raw "<".
  EXPECT_NE(file.find("\"last_news\""), std::string::npos);
  EXPECT_EQ(file.find("<img"), std::string::npos);
  EXPECT_NE(file.find("\\u003cimg src=x onerror="), std::string::npos);
  loadSettings();
  EXPECT_EQ(getSettings()->lastNews, got);
}

TEST(SocialRequest, BuiltInCachedAndFoundLinks) {
  Site site;
  test::ScopedEnv env({{"OSTREL_LAUNCHER_SITE", site.base()}});
  test::MemSettings settings;
  Context app = Context::background();
  const std::string fb = OSTREL_FACEBOOK_HOST;
  const std::string invite = std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/";

  site.serve("", 404);
  // A 404 home page gives exactly the built-in links and stores nothing.
  EXPECT_EQ(socialRequest(app, settings.access()), builtInSocial());  // nothing found, nothing stored
  EXPECT_EQ(settings.updates(), 0);

  // The share link is passed over, and the group, the page and the invite are taken.
  std::string page = "<footer><a href=\"https://www." + fb + "/sharer/sharer.php?u=x\">Share</a>" +
                     "<a href=\"https://www." + fb + "/groups/ostrel.vn\">Group</a>" +
                     "<a href=\"https://www." + fb + "/OstrelOfficial\">Page</a>" + "<a href=\"" + invite +
                     "NewInvite\">Discord</a></footer>";
  site.serve(page);
  auto found = socialRequest(app, settings.access());
  EXPECT_EQ(site.paths().back(), "/");  // the site's own home page
  std::map<std::string, std::string> want = {{"site", site.base()},
                                             {"discord", invite + "NewInvite"},
                                             {"fanpage", "https://www." + fb + "/OstrelOfficial"},
                                             {"group", "https://www." + fb + "/groups/ostrel.vn"}};
  EXPECT_EQ(found, want);
  EXPECT_EQ(settings.get()->social, want);

  // The site stops linking the group: the group found once stays.
  site.serve("<html>nothing linked</html>");
  EXPECT_EQ(socialRequest(app, settings.access()), want);
  EXPECT_EQ(settings.updates(), 2);
  // Offline: the found addresses are still used.
  site.serve("", 500);
  EXPECT_EQ(socialRequest(app, settings.access()), want);
  // A failed fetch adds no update.
  EXPECT_EQ(settings.updates(), 2);

  // Only the first 4 MiB of the home page are searched.
  site.serve(std::string(4 << 20, ' ') + "<a href=\"" + invite + "TooLate\">");
  // An invite placed after 4 MiB of padding is not seen, so the stored invite stays.
  EXPECT_EQ(socialRequest(app, settings.access())["discord"], invite + "NewInvite");
}

// Cached keys win over built-in ones, keys that are not built in are kept, and built-in keys that
// were never cached still appear.
TEST(SocialRequest, CachedValuesOverlayTheBuiltInOnes) {
  Site site;
  site.serve("", 500);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_SITE", site.base()}});
  test::MemSettings settings;
  settings.access().update([](Settings& s) {
    s.social = {{"discord", ""}, {"extra", "https://x.test/"}, {"site", "https://cached/"}};
  });
  auto got = socialRequest(Context::background(), settings.access());
  EXPECT_EQ(got["discord"], "");  // an empty cached value wins too
  EXPECT_EQ(got["extra"], "https://x.test/");
  EXPECT_EQ(got["fanpage"], OSTREL_FACEBOOK_URL);
  EXPECT_EQ(got["site"], "https://cached/");
  // The built-in site is what is fetched, never a cached "site".
  EXPECT_EQ(site.paths(), std::vector<std::string>{"/"});
}

}  // namespace
}  // namespace ostrel
