/*
 * Checks the path helpers against the host's own conventions. On Windows, forward slashes become
 * backslashes and comparison ignores case and a trailing separator. Elsewhere, comparison is
 * case-sensitive.
 */
#include <gtest/gtest.h>

#include "base/paths.h"

namespace ostrel {
namespace {

TEST(Paths, CleanAndJoin) {
#ifdef _WIN32
  EXPECT_EQ(joinPath("C:\\Users\\x\\AppData\\Local\\", "Ostrel"), "C:\\Users\\x\\AppData\\Local\\Ostrel");
  EXPECT_EQ(cleanPath("C:/a//b/./c/../d\\"), "C:\\a\\b\\d");
  EXPECT_EQ(joinRel("D:\\Games", "Data/level1.pak"), "D:\\Games\\Data\\level1.pak");
  EXPECT_EQ(parentDir("C:\\a\\b"), "C:\\a");
  EXPECT_TRUE(samePathText("C:\\Games\\X", "c:\\games\\x\\"));
#else
  EXPECT_EQ(joinPath("/home/u/.local/share/", "Ostrel"), "/home/u/.local/share/Ostrel");
  // Doubled separators, . segments, a .. together with the segment before it, and the trailing
  // slash are all removed.
  EXPECT_EQ(cleanPath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(joinRel("/g", "Data/level1.pak"), "/g/Data/level1.pak");
  EXPECT_EQ(parentDir("/a/b"), "/a");
  EXPECT_FALSE(samePathText("/Games/X", "/games/x"));
#endif
  EXPECT_EQ(baseName(joinPath("a", "b.txt")), "b.txt");
}

}  // namespace
}  // namespace ostrel
