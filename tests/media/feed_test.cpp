#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "media/news_feed.h"
#include "sys/env.h"
#include "test_support.h"

namespace ostrel {
namespace {

std::string feedFile(const std::string& name) {
  return test::readText(test::testEnvPath("OSTREL_TEST_SOURCE") + "/tests/media/feeds/" + name);
}

// The link and rest go in verbatim, so a test can put any text or extra elements inside the item.
std::string itemXml(const std::string& link, const std::string& title = "t", const std::string& rest = "") {
  return "<item><title>" + title + "</title><link>" + link + "</link>" + rest + "</item>";
}

// The root name is a parameter so a test can show that it is not checked.
std::string feedXml(const std::string& items, const std::string& root = "rss") {
  return "<?xml version=\"1.0\"?><" + root + "><channel><title>x</title>" + items + "</channel></" + root +
         ">";
}

std::vector<std::string> titles(const std::vector<News>& list) {
  std::vector<std::string> out;
  for (auto& n : list) out.push_back(n.title);
  return out;
}

// The page test shows these records in Chromium; the file must be what the parser makes of
// the hostile feed today (OSTREL_UPDATE_FIXTURES=1 rewrites it).
std::string encodeNewsList(const std::vector<News>& list) {
  // The trailing newline matches the stored file's last line, so the texts compare equal byte for
  // byte.
  json::Writer w(/*indent=*/true);
  w.beginArray();
  for (auto& n : list) writeJson(w, n);
  w.endArray();
  return w.take() + "\n";
}

TEST(ParseFeed, RealWorldShapes) {
  auto got = parseFeed(feedFile("real_shape.xml"), kNewsCount);
  ASSERT_TRUE(got) << got.error().message();
  // 12 items, one with a plain-HTTP link: the first 8 usable ones in feed order.
  EXPECT_EQ(titles(*got),
            (std::vector<std::string>{"Bản cập nhật 1.3: Lửa Băng", "Frost stance \u2013 a guide",
                                      "No date, no category", "GMT date", "Community art contest", "",
                                      "官方公告：伺服器維護", "Item nine"}));
  const News& first = (*got)[0];
  EXPECT_EQ(first.link,
            "https://ostrel.test/tin-tuc/ban-cap-nhat-1-3");  // white space and line breaks trimmed
  EXPECT_EQ(first.date, "2025-03-01T09:30:00+07:00");
  EXPECT_EQ(first.cat, "Cập nhật");
  EXPECT_EQ(first.image, "https://ostrel.test/wp-content/uploads/2025/03/patch-13.jpg?w=640&h=360");
  EXPECT_EQ(first.text, "Phiên bản mới mang đến\u00a0hệ thống Lửa Băng, ba bản đồ & nhiều sửa lỗi.");

  const News& guide = (*got)[1];  // an escaped (not CDATA) description
  EXPECT_EQ(guide.date, "2025-02-28T18:00:00Z");
  EXPECT_EQ(guide.image, "");  // no scheme
  EXPECT_EQ(guide.text, "Learn the stance & its counters.");

  EXPECT_EQ((*got)[2].date, "");
  EXPECT_EQ((*got)[2].cat, "");
  EXPECT_EQ((*got)[2].text, "Plain text description without markup.");
  EXPECT_EQ((*got)[3].date, "");   // GMT is a zone name, not an offset
  EXPECT_EQ((*got)[3].image, "");  // plain HTTP
  EXPECT_EQ((*got)[4].date, "2025-02-25T08:15:30-03:00");
  EXPECT_EQ((*got)[4].image, "https://ostrel.test/art.png");
  // 177 code points of ASCII text plus the three-byte UTF-8 ellipsis gives 180 bytes.
  EXPECT_EQ((*got)[4].text.size(), 177u + 3);
  EXPECT_TRUE(endsWith((*got)[4].text, "Draw Draw Dr\u2026"));
  EXPECT_EQ((*got)[5].text, "");  // no description
  std::string zh;
  // Alternating two Chinese characters, each three bytes, shows the cut counts code points and not
  // bytes.
  for (int i = 0; i < 177; ++i) zh += i % 2 ? "護" : "維";
  EXPECT_EQ((*got)[6].text, zh + "\u2026");

  // A smaller limit keeps the first three usable items.
  auto three = parseFeed(feedFile("real_shape.xml"), 3);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->size(), 3u);
}

TEST(ParseFeed, ItemSelectionAndStructure) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i)
    twelve += itemXml((i <= 2 ? "http://s.test/" : "https://s.test/") + std::to_string(i), std::to_string(i));
  auto got = parseFeed(feedXml(twelve), 8);
  ASSERT_TRUE(got);
  EXPECT_EQ(titles(*got), (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "9", "10"}));

  // The root's name is not checked; element names are matched exactly.
  auto other = parseFeed(
      feedXml(itemXml("https://s.test/a", "a") + "<Item><link>https://s.test/b</link></Item>", "feed"), 8);
  ASSERT_TRUE(other);
  EXPECT_EQ(titles(*other), std::vector<std::string>{"a"});
  // Upper-case scheme, leading text and missing links are not "https://".
  auto links = parseFeed(feedXml(itemXml("HTTPS://s.test/a") + itemXml("see https://s.test/b") +
                                 "<item><title>x</title></item>"),
                         8);
  ASSERT_TRUE(links);
  EXPECT_TRUE(links->empty());

  // A document with no channel or items is valid and gives an empty list, not an error.
  auto empty = parseFeed("<rss/>", 8);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ParseFeed, MalformedAndHostileDocuments) {
  // Each of these is an error result rather than an empty list.
  const std::string bad[] = {
      "",
      "not xml",
      feedXml(itemXml("https://s.test/a")).substr(0, 60),  // cut short
      "<rss><channel><item><link>https://s.test/a</link></item></chanel></rss>",
      "<rss><channel><item><link>https://s.test/&#xFFFFFFFF;</link></item></channel></rss>",
  };
  for (auto& doc : bad) EXPECT_FALSE(parseFeed(doc, 8)) << doc;

  std::string deep = "<rss><channel>";
  // 100000 unclosed levels are rejected by the depth check with its own message.
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  auto d = parseFeed(deep, 8);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "feed nested deeper than 256 elements");

  // A DTD is skipped: its entities, internal or external, are never expanded.
  std::string dtd = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY a "AAAAAAAAAA"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY ext SYSTEM "file:///etc/hostname">]>
<rss><channel><item><title>&b; &ext; &amp; &#65;</title><link>https://s.test/x</link></item></channel></rss>)";
  auto got = parseFeed(dtd, 8);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 1u);
  // Entities from the DTD stay as literal text, while the predefined &amp; and the numeric &#65;
  // are decoded.
  EXPECT_EQ((*got)[0].title, "&b; &ext; & A");
}

TEST(ParseFeed, HostileMarkupStaysText) {
  auto got = parseFeed(feedFile("hostile.xml"), kNewsCount);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 3u);  // the javascript: link is dropped
  // The title is decoded once, so real tags stay as text and the escaped ones keep their "&lt;"
  // form.
  EXPECT_EQ((*got)[0].title, R"(<img src=x onerror="window.__pwned=1">Patch <b>1.3</b> &lt;notes&gt;)");
  EXPECT_EQ((*got)[0].cat, "<script>window.__pwned=2</script>Event");
  EXPECT_EQ((*got)[0].text, "window.__pwned=3 Hello <b>world</b>");
  // Quote characters in the picture address are kept as they are, so the value must be escaped
  // wherever it is placed.
  EXPECT_EQ((*got)[0].image, R"(https://img.test/a.jpg" onerror="window.__pwned=5)");
  EXPECT_EQ((*got)[1].title, "<svg onload=window.__pwned=6></svg>Entities &lol2; &lol2; &xxe;");
  EXPECT_EQ((*got)[1].image, "");  // javascript: is no picture
  EXPECT_EQ((*got)[1].text, "Text <i> here");
  EXPECT_EQ((*got)[2].title, "&lt;script&gt;window.__pwned=9&lt;/script&gt; <b>bold</b>");
  EXPECT_EQ((*got)[2].date, "2025-02-27T10:00:00-01:30");

  std::string fixture = test::testEnvPath("OSTREL_TEST_SOURCE") + "/tests/media/feeds/hostile_news.json";
  std::string encoded = encodeNewsList(*got);
  // With the variable set, the file is rewritten first and the comparison below then passes.
  if (getEnv("OSTREL_UPDATE_FIXTURES") == "1") test::writeText(fixture, encoded);
  EXPECT_EQ(test::readText(fixture), encoded)
      << "run with OSTREL_UPDATE_FIXTURES=1 after a deliberate change";
}

}  // namespace
}  // namespace ostrel
