/*
 * Checks the link helpers: how the site address comes from the build or from OSTREL_LAUNCHER_SITE,
 * which named destinations openTarget gives, which addresses allowedLink and allowedNewsLink
 * accept, what shellSafeLink refuses, and which invite, group and page addresses findSocialLinks
 * picks out of a page. Each test sets the environment through test::ScopedEnv first, because
 * siteBase reflects the variable as it stands when called. Most tests are case tables that pair an
 * input with the expected answer and loop over them once, putting the input into the failure
 * message.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "build_config.h"
#include "media/links.h"
#include "media/social.h"
#include "test_support.h"

namespace ostrel {
namespace {

// The build's own addresses, so the cases hold for any configured values.
const std::string kFb = OSTREL_FACEBOOK_HOST;
// The invite prefix with scheme and final slash, so that the cases append only the code.
const std::string kInvite = std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/";

// One allow-list case: the address, and whether allowedLink must accept it.
struct LinkCase {
  std::string url;
  bool allowed;
};

TEST(Links, SiteBaseFromBuildOrEnvironment) {
  {
    // Spaces and a tab only count as unset, so the built-in address comes back, ending in "/".
    test::ScopedEnv e({{"OSTREL_LAUNCHER_SITE", " \t"}});
    EXPECT_EQ(siteBase(), std::string(OSTREL_SITE_URL));
    EXPECT_TRUE(endsWith(siteBase(), "/"));
  }
  test::ScopedEnv e({{"OSTREL_LAUNCHER_SITE", " http://127.0.0.1:8080 "}});
  EXPECT_EQ(siteBase(), "http://127.0.0.1:8080/");
  EXPECT_EQ(feedURL(), "http://127.0.0.1:8080/rss.xml");
  EXPECT_EQ(openTarget("news"), "http://127.0.0.1:8080/news");
  // Only "site" follows the override. The other keys stay built in, and "group" has no built-in
  // address.
  EXPECT_EQ(builtInSocial(), (std::map<std::string, std::string>{{"site", "http://127.0.0.1:8080/"},
                                                                 {"discord", OSTREL_DISCORD_URL},
                                                                 {"fanpage", OSTREL_FACEBOOK_URL},
                                                                 {"group", ""}}));
  EXPECT_TRUE(allowedLink("http://127.0.0.1:8080/news/1"));
  EXPECT_FALSE(allowedLink("http://127.0.0.1:80800/"));
}

// An empty value, like the whitespace one above, leaves the built-in site in force.
TEST(Links, FixedDestinations) {
  test::ScopedEnv e({{"OSTREL_LAUNCHER_SITE", ""}});
  EXPECT_EQ(openTarget("site"), siteBase());
  EXPECT_EQ(openTarget("news"), siteBase() + "news");
  EXPECT_EQ(openTarget("discord"), OSTREL_DISCORD_URL);
  EXPECT_EQ(openTarget("facebook"), OSTREL_FACEBOOK_URL);
  EXPECT_EQ(openTarget("support"), std::string("mailto:") + OSTREL_SUPPORT_MAIL);
  // Names are matched exactly and case-sensitively: "NEWS", the empty name and the social keys
  // "group" and "fanpage" all give an empty target.
  for (const char* unknown : {"group", "fanpage", "", "NEWS"}) EXPECT_EQ(openTarget(unknown), "") << unknown;
  // Every fixed destination must also pass the same allow-list that other links go through.
  for (const char* name : {"site", "news", "discord", "facebook", "support"})
    EXPECT_TRUE(allowedLink(openTarget(name))) << name;
}

TEST(Links, CommunityAllowListComparesWholeOrigins) {
  test::ScopedEnv e({{"OSTREL_LAUNCHER_SITE", ""}});
  std::string site = siteBase();                       // "https://<host>/"
  std::string host = site.substr(8, site.size() - 9);  // without scheme and final "/"
  const LinkCase cases[] = {
      {site + "news/1", true},
      {site, true},
      {std::string(OSTREL_MAKER_URL) + "about", true},
      {kInvite + "abc", true},
      {"https://www." + kFb + "/page", true},
      {"https://" + kFb + "/page", true},
      {"mailto:someone@example.org?subject=Hi", true},
      {site + "tin-t\u1ee9c/1", true},  // non-ASCII path
      {"http://" + host + "/", false},  // the allow-list wants https
      {"https://" + host, false},       // no "/" after the host
      {"https://" + host + ".evil.com/", false},
      {"https://" + host + "@evil.com/", false},
      {"https://" + host + ":8443/", false},
      {"https://m." + kFb + "/page", false},
      {"https://evil.com/" + host + "/", false},
      {"HTTPS://" + host + "/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {site + "a b", false},
      {site + "a\"b", false},
      {site + "a'b", false},
      {site + "a\\b", false},
      {site + "a\tb", false},
      {site + "a\nb", false},
      {site + std::string("a\0b", 3), false},
      {site + "a\x7f", false},
      {site + "a<b>", false},
      {site + "a\u00a0b", false},  // no-break space
      {site + "a\u202eb", false},  // right-to-left override
      {site + "a\u200bb", false},  // zero-width space
      {site + "a\xff", false},     // invalid UTF-8
      {"mailto:a@b.c\" --evil", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(allowedLink(c.url), c.allowed) << quote(c.url);
}

TEST(Links, NewsAllowListAndShellCheck) {
  test::ScopedEnv e({{"OSTREL_LAUNCHER_SITE", ""}});
  std::string site = siteBase();
  // The site without its final "/", so that bare + ".evil.com" builds a host that begins with the
  // site's host.
  std::string bare = site.substr(0, site.size() - 1);
  EXPECT_TRUE(allowedNewsLink(site + "news/1"));
  // News links may come from the site or from OSTREL_MAKER_URL. Unlike allowedLink, the invite
  // host and mailto are refused.
  EXPECT_TRUE(allowedNewsLink(std::string(OSTREL_MAKER_URL) + "news/2"));
  EXPECT_FALSE(allowedNewsLink(bare + ".evil.com/news"));
  EXPECT_FALSE(allowedNewsLink(kInvite + "abc"));
  // A double quote and a tag after an allowed prefix make the whole link refused.
  EXPECT_FALSE(allowedNewsLink(site + "news/2\"><script>"));
  EXPECT_FALSE(allowedNewsLink("mailto:a@b.c"));

  // shellSafeLink keeps a query, an ampersand, a percent escape and a fragment on http. It refuses
  // other schemes, Windows paths, backticks and pipes.
  EXPECT_TRUE(shellSafeLink("http://example.org/a?b=c&d=%20#x"));
  EXPECT_FALSE(shellSafeLink("ftp://example.org/"));
  EXPECT_FALSE(shellSafeLink("C:\\Windows\\System32\\calc.exe"));
  EXPECT_FALSE(shellSafeLink("https://example.org/`x`"));
  EXPECT_FALSE(shellSafeLink("https://example.org/|x"));
}

// Each case is a page plus the expected discord, group and fanpage addresses, where nullopt means
// none was found.
TEST(SocialLinks, PatternsAndTheirFirstMatchRules) {
  struct Case {
    std::string page;
    std::optional<std::string> discord, group, fanpage;
  };
  const std::string www = "https://www." + kFb + "/", bare = "https://" + kFb + "/";
  // As the expected values show, each match stops where the address pattern ends, so a trailing
  // "/" or "?ref=1" is dropped. An invite with no code, an http link, a link with no path and an
  // "m." host are never taken.
  const Case cases[] = {
      // A share button and a group next to the page: neither is taken as the page.
      {"<a href=\"" + www + "sharer/sharer.php?u=x\">share</a> <a href=\"" + www +
           "groups/ostrel.fans_vn-1/\">g</a> <a href=\"" + www + "OstrelGame?ref=1\">p</a>",
       std::nullopt, www + "groups/ostrel.fans_vn-1", www + "OstrelGame"},
      // The first Facebook link is the group, the second the page.
      {bare + "groups/abc " + bare + "ostrel.page", std::nullopt, bare + "groups/abc", bare + "ostrel.page"},
      {www + "sharer.php?u=1 " + www + "Page2", std::nullopt, std::nullopt, www + "Page2"},
      // Invite codes take letters, digits, "_" and "-" only; the first match wins.
      {"x" + kInvite + "Ab_-9?x=1 " + kInvite + "second", kInvite + "Ab_-9", std::nullopt, std::nullopt},
      {kInvite + " " + kInvite + "late", kInvite + "late", std::nullopt, std::nullopt},
      {"http://www." + kFb + "/page " + www + " " + "https://m." + kFb + "/page", std::nullopt, std::nullopt,
       std::nullopt},
      {"no links here", std::nullopt, std::nullopt, std::nullopt},
      // A rejected match runs into the letters "https" of the next link, so that link is no
      // match of its own; the page is the one after it.
      {www + "groupsX" + www + "page2 " + www + "Page3", std::nullopt, std::nullopt, www + "Page3"},
  };
  for (auto& c : cases) {
    FoundSocial f = findSocialLinks(c.page);
    EXPECT_EQ(f.discord, c.discord) << c.page;
    EXPECT_EQ(f.group, c.group) << c.page;
    EXPECT_EQ(f.fanpage, c.fanpage) << c.page;
  }
  // Linear on a page of nothing but near-matches.
  std::string many;
  while (many.size() < (4u << 20)) many += "https://www." + kFb + "/groups";
  // 4u << 20 is 4 MiB of group links with no name after "groups". None of them qualifies as a
  // group or a page, and a scan that restarted at every near-match would turn quadratic here.
  EXPECT_FALSE(findSocialLinks(many).fanpage);
}

}  // namespace
}  // namespace ostrel
