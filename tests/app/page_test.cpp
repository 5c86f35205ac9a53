#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/page.h"
#include "base/paths.h"
#include "crypto/crypto.h"
#include "test_support.h"

namespace ostrel {
namespace {

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(Page, ReplacementIsOnePassAndNeverRescans) {
  std::vector<std::pair<std::string_view, std::string>> table = {
      {"{{CSS}}", "a{{JS}}b"}, {"{{JS}}", "js"}, {"{{BG}}", "bg"}};
  EXPECT_EQ(replaceMarkers("<{{CSS}}|{{JS}}|{{BG}}{{BG}}|{{NOPE}}|{{{JS}}>", table),
            "<a{{JS}}b|js|bgbg|{{NOPE}}|{js>");
  EXPECT_EQ(replaceMarkers("no markers {{", table), "no markers {{");
}

TEST(Page, BuiltPageInlinesEveryAsset) {
  std::string page = buildPage();
  std::string src = test::testEnvPath("OSTREL_TEST_SOURCE");
  std::string bg = "data:image/jpeg;base64," + base64Encode(test::readText(joinPath(src, "page", "bg.jpg")));
  std::string logo =
      "data:image/webp;base64," + base64Encode(test::readText(joinPath(src, "page", "logo.webp")));
  EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u) << page.substr(0, 40);
  EXPECT_EQ(count(page, bg), 2u);  // backdrop and poster share one data URL
  EXPECT_EQ(count(page, logo), 1u);
  EXPECT_NE(page.find(test::readText(joinPath(src, "page", "style.css"))), std::string::npos);
  // The script is joined from its parts in the listed order.
  std::string script;
  std::istringstream order(test::readText(joinPath(src, "page", "js", "order.txt")));
  for (std::string part; std::getline(order, part);) {
    if (!part.empty()) script += test::readText(joinPath(src, "page", "js", part));
  }
  EXPECT_GT(script.size(), 10000u);
  EXPECT_NE(page.find(script), std::string::npos);
  EXPECT_NE(page.find("window.I18N=" + test::readText(joinPath(src, "page", "texts.json")) + ";window.GFX="),
            std::string::npos);
  // No marker of the template survives.
  std::string tmpl = test::readText(joinPath(src, "page", "index.html"));
  for (const char* m : {"{{CSS}}", "{{JS}}", "{{I18N}}", "{{GFXI18N}}", "{{BG}}", "{{LOGO}}"}) {
    EXPECT_GT(count(tmpl, m), 0u) << m;
    EXPECT_EQ(count(page, m), 0u) << m;
  }
}

// The Windows web view takes a page given as a string only up to 2 MB; the assembled page is
// handed over that way, so it must stay well under it in bytes and in UTF-16 units.
TEST(Page, AssembledPageFitsTheWebViewStringLimit) {
  std::string page = buildPage();
  size_t utf16 = 0;
  for (unsigned char c : page) {
    if ((c & 0xC0) != 0x80) utf16 += c >= 0xF0 ? 2 : 1;  // a 4-byte sequence needs a surrogate pair
  }
  EXPECT_LT(page.size(), 2u * 1000 * 1000);
  EXPECT_LT(utf16 * 2, 2u * 1000 * 1000);
}

}  // namespace
}  // namespace ostrel
