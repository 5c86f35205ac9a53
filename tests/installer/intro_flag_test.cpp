/*
 * Exercises two calls on a game folder: gameCompanyProduct, which reads a company and a product
 * name from Brennic_Data/app.info, and clearIntroSeen, which deletes a family of intro registry
 * values under that company and product. The Windows test writes real values under the current
 * user, checks which ones survive, and then removes the whole test key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "base/paths.h"
#include "base/text.h"
#include "profile/intro_flag.h"
#include "sys/registry.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Each case writes a fresh app.info. The first two lines are trimmed of spaces, tabs and CR, and
// anything after them is ignored. Parsing fails if there is only one line, if either line is
// blank, or if a name holds a slash or backslash.
TEST(IntroFlag, CompanyAndProductFromAppInfo) {
  struct Case {
    const char* text;
    bool ok;
    const char* company;
    const char* product;
  } cases[] = {
      {"Studio\nGame\n", true, "Studio", "Game"},
      {"  Studio \r\n\tGame Two\r\nextra\r\n", true, "Studio", "Game Two"},
      {"Studio", false, "", ""},
      {"\nGame\n", false, "", ""},
      {"Studio\n \n", false, "", ""},
      {"Stu/dio\nGame\n", false, "", ""},
      {"Studio\nGa\\me\n", false, "", ""},
  };
  for (auto& c : cases) {
    std::string dir = test::scratchDir("appinfo");
    test::writeText(joinPath(dir, "Brennic_Data", "app.info"), c.text);
    auto cp = gameCompanyProduct(dir);
    ASSERT_EQ(cp.has_value(), c.ok) << quote(c.text);
    if (cp) {
      EXPECT_EQ(cp->company, c.company);
      EXPECT_EQ(cp->product, c.product);
    }
  }
  // A folder with no app.info yields no names at all.
  EXPECT_FALSE(gameCompanyProduct(test::scratchDir("no-appinfo")));
}

#ifdef _WIN32
// The product name carries the current time, so each run works in a fresh key and values left by
// an earlier run cannot change the count.
TEST(IntroFlag, DeletesEveryValueOfTheFamilyAndNothingElse) {
  std::string product = strf("IntroTest%ld", static_cast<long>(std::time(nullptr)));
  std::string sub = "Software\\OstrelTestStudio\\" + product;
  {
    auto key = reg::createKey(reg::Root::CurrentUser, sub, reg::kWrite);
    ASSERT_TRUE(key);
    for (const char* name : {"qiv_intro26_seen_h", "qiv_intro26_seen_h1234567", "QIV_intro26_seen_h99",
                             "qiv_intro26_seen", "other"})
      ASSERT_TRUE(reg::writeDword(*key, name, 1));
  }
  std::string dir = test::scratchDir("intro");
  test::writeText(joinPath(dir, "Brennic_Data", "app.info"), "OstrelTestStudio\r\n" + product + "\r\n");
  // Two values are expected to go: "qiv_intro26_seen_h" and "qiv_intro26_seen_h1234567". The
  // upper-case variant, the bare name without "_h" and "other" must all survive, so the match is
  // case-sensitive and needs the "_h" suffix.
  EXPECT_EQ(clearIntroSeen(dir), 2);
  auto key = reg::openKey(reg::Root::CurrentUser, sub, reg::kRead);
  ASSERT_TRUE(key);
  auto names = reg::valueNames(*key);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"QIV_intro26_seen_h99", "other", "qiv_intro26_seen"}));
  // A second call finds nothing left to delete and returns 0.
  EXPECT_EQ(clearIntroSeen(dir), 0);
  (void)reg::deleteKeyTree(reg::Root::CurrentUser, "Software\\OstrelTestStudio");
  // A key that does not exist counts as nothing deleted, not as an error.
  EXPECT_EQ(clearIntroSeenKey("Software\\OstrelTestStudio\\Missing"), 0);
}
#else
// On non-Windows builds there is no preference key to clear, so a valid app.info still gives a
// count of 0.
TEST(IntroFlag, LinuxHasNoPreferenceKeyToClear) {
  std::string dir = test::scratchDir("intro");
  test::writeText(joinPath(dir, "Brennic_Data", "app.info"), "Studio\nGame\n");
  EXPECT_EQ(clearIntroSeen(dir), 0);
}
#endif

}  // namespace
}  // namespace ostrel
