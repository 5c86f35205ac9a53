/*
 * Tests the text helpers behind news records: HTML entity decoding, the picture and tag scanners,
 * the summary cut, UTF-8 trimming and repair, the RFC 1123 to RFC 3339 date conversion and the XML
 * depth check. Most tests are tables of input and expected output that report the input on
 * failure. The long-input test checks that the scanners and the summary handle several megabytes
 * of markup without a stack overflow.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/feed_date.h"
#include "media/html_text.h"
#include "media/news_feed.h"
#include "media/xml_depth.h"

namespace ostrel {
namespace {

struct Case {
  std::string in, want;
};

TEST(HtmlEntities, DecodedAsABrowserDoesInText) {
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;b&gt;", "<b>"},
      {"&amp;amp;", "&amp;"},  // one pass only
      {"x&nbsp;y", "x\u00a0y"},
      {"&#39;&#x27;&#X41;&#65", "''AA"},             // the final ";" may be missing
      {"&#128;&#x9F;&#x81;", "\u20ac\u0178\u0081"},  // windows-1252 meanings; 0x81 has none
      {"&#0;&#xD800;&#x110000;&#99999999999999999999999;", "\ufffd\ufffd\ufffd\ufffd"},
      {"&#;&#x;&#xg;", "&#;&#x;&#xg;"},                     // no digits: no reference
      {"&notin; &notit; &not", "\u2209 \u00acit; \u00ac"},  // legacy names match as prefixes
      {"&amp &ampx &AMP;", "& &x &"},
      {"&unknown; & &; &1;", "&unknown; & &; &1;"},
      {"&NotEqualTilde;", "\u2242\u0338"},              // two code points
      {"&CounterClockwiseContourIntegral;", "\u2233"},  // the longest name
      {"caf\xc3\xa9 &eacute;", "caf\u00e9 \u00e9"},
  };
  for (auto& c : cases) EXPECT_EQ(decodeHtmlEntities(c.in), c.want) << c.in;
}

TEST(HtmlEntities, AttributeValuesKeepLegacyNamesBeforeEqualsOrAlnum) {
  // In an attribute, a legacy name without ";" stays literal when followed by "=" or a letter or
  // digit, but decodes before "-"; with ";" it always decodes.
  const Case cases[] = {
      {"?a=1&copy=2", "?a=1&copy=2"},   {"?a=1&copyx", "?a=1&copyx"}, {"?a=1&copy-2", "?a=1\u00a9-2"},
      {"?a=1&copy;=2", "?a=1\u00a9=2"}, {"?a=1&amp;b=2", "?a=1&b=2"},
  };
  for (auto& c : cases) EXPECT_EQ(decodeHtmlEntities(c.in, /*inAttribute=*/true), c.want) << c.in;
  EXPECT_EQ(decodeHtmlEntities("&copy=2"), "\u00a9=2");  // text rules differ
}

TEST(HtmlScanners, PictureAsTheExpressionFindsIt) {
  struct PicCase {
    std::string html;
    std::optional<std::string> want;
  };
  // The scanner needs lower-case "<img" followed by white space and takes the last src=" that
  // starts before the tag's first ">". The value then runs to the next quote, even past ">"; an
  // empty or unclosed value gives nothing, and the scan then moves on to later img tags.
  const PicCase cases[] = {
      {R"(<p><img src="https://a.test/x.jpg" alt=""></p>)", "https://a.test/x.jpg"},
      {R"(<img alt="a" src="one" data-src="two">)", "two"},  // greedy: the last src=" in the tag
      {R"(<img src="a>b">)", "a>b"},                         // the value may hold ">"
      {R"(<img src="" alt="x">)", std::nullopt},
      {R"(<IMG SRC="x">)", std::nullopt},
      {R"(<imgsrc="x">)", std::nullopt},
      {R"(<img alt=">" src="y">)", std::nullopt},  // the tag part stops at the first ">"
      {R"(<img class="x">text src="late")", std::nullopt},
      {R"(<img src="open)", std::nullopt},
      {R"(<img src="x" <img src="y">)", "y"},
      {R"(<img class="a"> <img src="second">)", "second"},
      {"no picture", std::nullopt},
  };
  for (auto& c : cases) {
    auto got = firstImgSrc(c.html);
    // Whatever firstImgSrc returns is copied into a std::string so it compares with the expected
    // optional.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want) << c.html;
  }
}

TEST(HtmlScanners, TagsBecomeSpaces) {
  // Each "<" with at least one character before the next ">" turns into one space, even across a
  // line break. "<>" and an unclosed "<" stay, and in "<<a>" the whole run from the first "<"
  // becomes a single space.
  const Case cases[] = {
      {"a<b>c", "a c"},
      {"a<>b", "a<>b"},
      {"a<b", "a<b"},
      {"<<a>", " "},
      {"x<a\nb>y", "x y"},
      {"1 < 2 > 0", "1   0"},
      {"<p>x</p><p>y</p>", " x  y "},
  };
  for (auto& c : cases) EXPECT_EQ(replaceTags(c.in), c.want) << c.in;
}

TEST(HtmlScanners, LongHostileInputIsScannedInLinearTime) {
  // A backtracking engine overflowed its stack on one long tag; these finish at once.
  std::string longTag = "<img " + std::string(4 << 20, 'a') + "src=\"x";
  EXPECT_FALSE(firstImgSrc(longTag));
  std::string manyTags;
  for (int i = 0; i < 500000; ++i) manyTags += "<img";
  EXPECT_FALSE(firstImgSrc(manyTags + ">"));
  // No "<" is ever closed, so the 4 MiB input comes back at its full length.
  EXPECT_EQ(replaceTags(std::string(4 << 20, '<')).size(), size_t(4 << 20));
  // The unclosed "<" is kept as text, so the summary is cut at the normal length.
  EXPECT_EQ(newsSummary("<" + std::string(4 << 20, 'x')).size(), 177u + 3);  // 177 code points, then "…"
}

TEST(NewsSummary, CleaningAndTheCodePointCut) {
  EXPECT_EQ(newsSummary("<p>First paragraph.</p>\n<p>Second\tone.</p>"), "First paragraph. Second one.");
  // Entities are decoded once: "&amp;amp;" ends as "&amp;".
  EXPECT_EQ(newsSummary("a&nbsp;b &lt;i&gt; &amp;amp;"), "a\u00a0b <i> &amp;");
  EXPECT_EQ(newsSummary("&nbsp; x &nbsp;"), "x");  // no-break spaces at the ends are trimmed

  // Up to 180 code points are kept whole; one more cuts the text to 177 code points plus the
  // ellipsis.
  std::string exact(180, 'e');
  EXPECT_EQ(newsSummary(exact), exact);
  std::string cut = newsSummary(exact + "f");
  EXPECT_EQ(cut, std::string(177, 'e') + "\u2026");
  // Code points, not bytes: Vietnamese and Chinese texts are cut at the same count.
  for (std::string ch : {"\u1ec7", "\u4e2d"}) {
    std::string text;
    for (int i = 0; i < 181; ++i) text += ch;
    std::string want;
    for (int i = 0; i < 177; ++i) want += ch;
    EXPECT_EQ(newsSummary(text), want + "\u2026");
    // Exactly 180 code points of the same multibyte character are kept unchanged.
    EXPECT_EQ(newsSummary(text.substr(0, 180 * ch.size())), text.substr(0, 180 * ch.size()));
  }
}

TEST(NewsImage, OnlyHttpsPicturesWithReferencesDecoded) {
  const Case cases[] = {
      {R"(<img src="https://img.test/a.jpg?w=1&amp;h=2">)", "https://img.test/a.jpg?w=1&h=2"},
      {R"(<img src="//img.test/a.jpg">)", ""},
      {R"(<img src="http://img.test/a.jpg">)", ""},
      {R"(<img src="&#104;ttps://img.test/a.jpg">)", "https://img.test/a.jpg"},
      {R"x(<img src="javascript:alert(1)">)x", ""},
      {"text only", ""},
  };
  for (auto& c : cases) EXPECT_EQ(newsImage(c.in), c.want) << c.in;
}

TEST(Utf8Text, TrimCutAndRepair) {
  // Ideographic space, no-break space, tab and paragraph separator all count as space at the ends.
  EXPECT_EQ(trimUnicodeSpace("\u3000\u00a0 x y\t\u2029"), "x y");
  EXPECT_EQ(trimUnicodeSpace("\xe3\x80"), "\xe3\x80");  // a cut sequence is no space
  // The input bytes are a, 0xFF, b, a lone 0xC3 and NUL: each of the three bad bytes, NUL
  // included, becomes U+FFFD.
  EXPECT_EQ(validUtf8Text(std::string("a\xff"
                                      "b\xc3",
                                      4) +
                          std::string(1, '\0')),
            "a\ufffdb\ufffd\ufffd");
  // Each of the three bytes of an encoded surrogate is replaced on its own.
  EXPECT_EQ(validUtf8Text("\xed\xa0\x80"), "\ufffd\ufffd\ufffd");  // an encoded surrogate
  // A text longer than the limit keeps the limit minus three code points and adds the ellipsis:
  // five gives "ab" plus "…".
  EXPECT_EQ(cutCodePoints("abcdef", 5), "ab\u2026");
  EXPECT_EQ(cutCodePoints("abcde", 5), "abcde");
}

TEST(FeedDate, Rfc1123WithNumericZoneToRfc3339) {
  // Weekday and month match in any case, and a zero offset of either sign becomes "Z". A zone
  // name, a missing weekday, a one-digit day, a missing space, an impossible date or time, a short
  // offset or trailing text all give an empty string.
  const Case cases[] = {
      {"Sat, 01 Mar 2025 09:30:00 +0700", "2025-03-01T09:30:00+07:00"},
      {"Sat, 01 Mar 2025 09:30:00 +0000", "2025-03-01T09:30:00Z"},
      {"Sat, 01 Mar 2025 09:30:00 -0000", "2025-03-01T09:30:00Z"},
      {"Mon, 15 Dec 2025 23:59:59 -0530", "2025-12-15T23:59:59-05:30"},
      {"Thu, 29 Feb 2024 00:00:00 +0100", "2024-02-29T00:00:00+01:00"},
      {"sat, 01 MAR 2025 09:30:00 +0700", "2025-03-01T09:30:00+07:00"},
      {"Sat, 01 Mar 2025 09:30:00 GMT", ""},
      {"01 Mar 2025 09:30:00 +0700", ""},
      {"Sat, 1 Mar 2025 09:30:00 +0700", ""},
      {"Sat,01 Mar 2025 09:30:00 +0700", ""},
      {"Sat, 29 Feb 2025 09:30:00 +0700", ""},
      {"Sat, 31 Apr 2025 09:30:00 +0700", ""},
      {"Sat, 01 Mar 2025 24:00:00 +0700", ""},
      {"Sat, 01 Mar 2025 09:60:00 +0700", ""},
      {"Sat, 01 Mar 2025 09:30:00 +07", ""},
      {"Sat, 01 Mar 2025 09:30:00 +0700 x", ""},
      {"Sat, 01 Foo 2025 09:30:00 +0700", ""},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(rfc1123ToRfc3339(c.in), c.want) << c.in;
}

TEST(XmlDepth, CountsOnlyWhatTheParserOpens) {
  // Each level carries an attribute, so opening tags with attributes must count as levels too.
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<a x='1'>";
    for (int i = 0; i < n; ++i) s += "</a>";
    return s;
  };
  // Exactly kFeedMaxDepth levels pass; one more fails.
  EXPECT_TRUE(checkXmlDepth(nested(kFeedMaxDepth), kFeedMaxDepth));
  auto deep = checkXmlDepth(nested(kFeedMaxDepth + 1), kFeedMaxDepth);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "feed nested deeper than 256 elements");

  std::string unclosed;
  for (int i = 0; i < 1000000; ++i) unclosed += "<a>";
  // A million unclosed tags must fail rather than be accepted for lack of closing tags.
  EXPECT_FALSE(checkXmlDepth(unclosed, kFeedMaxDepth));
  // Siblings, self-closing tags and markup inside comments, CDATA, attribute values and a
  // DOCTYPE's brackets open nothing.
  std::string flat = "<!DOCTYPE r [<!ELEMENT a (b)> <!-- [x] -->]><r>";
  for (int i = 0; i < 2000; ++i)
    flat += "<b/><c z=\"<a><a>\" y='/>'></c><!-- <a><a> --><![CDATA[<a><a>]]><?pi <a>?><!x <a>>";
  flat += "</r>";
  EXPECT_TRUE(checkXmlDepth(flat, kFeedMaxDepth));
  // "/>" in text is no self-closing tag: it must not hide the levels around it.
  std::string slashes;
  // Each "<a>" opens a level that the "/>" after it does not close, so the 300 levels must fail
  // the check.
  for (int i = 0; i < 300; ++i) slashes += "<a>/>";
  EXPECT_FALSE(checkXmlDepth(slashes, kFeedMaxDepth));
}

}  // namespace
}  // namespace ostrel
