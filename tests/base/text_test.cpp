/*
 * Checks the text helpers. quote escapes quotes, backslashes, control bytes and invalid bytes as
 * \x escapes but leaves valid UTF-8 raw. listText brackets items joined by spaces. equalFold
 * compares whole strings ignoring case, non-ASCII letters included. The last test covers the
 * identity of wrapped errors.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"

namespace ostrel {
namespace {

TEST(Text, QuoteAndList) {
  EXPECT_EQ(quote("a/../b"), R"("a/../b")");
  EXPECT_EQ(quote("q\"b\\\n\t\x01"), R"("q\"b\\\n\t\x01")");
  EXPECT_EQ(quote("日本"), "\"日本\"");
  EXPECT_EQ(quote("\xFF"), R"("\xff")");
  EXPECT_EQ(listText({}), "[]");
  EXPECT_EQ(listText({"--updated", "--portable"}), "[--updated --portable]");
}

TEST(Text, ParseIntOrZero) {
  struct {
    const char* in;
    int64_t want;
  } cases[] = {{"0", 0},   {"12", 12}, {"-5", -5},
               {"+7", 7},  {"", 0},    {"x", 0},
               {"1.5", 0}, {" 3", 0},  {"99999999999999999999", 0}};
  // Any input that is not a plain in-range integer gives 0, the same value that "0" gives, so
  // callers cannot tell bad input from a real zero.
  for (auto& c : cases) EXPECT_EQ(parseIntOrZero(c.in), c.want) << c.in;
}

TEST(Text, EqualFoldWholeArgument) {
  EXPECT_TRUE(equalFold("--UnInstall", "--uninstall"));
  EXPECT_TRUE(equalFold("ÄÖ", "äö"));
  EXPECT_FALSE(equalFold("--updated=1", "--updated"));
  EXPECT_FALSE(equalFold("--update", "--updated"));
}

const ErrorTag kTestTag{"paused"};

TEST(Errors, WrapKeepsIdentity) {
  Error base(&kTestTag, "paused");
  Error wrapped = base.wrap("run").wrap("install");
  EXPECT_EQ(wrapped.message(), "install: run: paused");
  EXPECT_TRUE(wrapped.is(kTestTag));
  EXPECT_FALSE(Error("paused").is(kTestTag));  // same text, different identity
}

}  // namespace
}  // namespace ostrel
