/*
 * Tests the fetch helpers: escapeKey turns object keys into URL paths, partPath names download
 * part files, and gunzipTo inflates a part file into a target file. gunzipTo returns the SHA-256
 * of the bytes it wrote. It stops at the declared size and reports fixed error texts.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "crypto/crypto.h"
#include "game_fixture.h"
#include "installer/fetch.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Each segment is percent-encoded separately and '/' is kept; the listed sub-delimiters stay as
// they are, while '%', '?', '#' and a space are encoded, and UTF-8 bytes use uppercase hex.
TEST(EscapeKey, SegmentsAreEscapedSeparatorsKept) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b c+d.pak", "a/b%20c%2Bd.pak"},     {"objects/ab/abcdef.gz", "objects/ab/abcdef.gz"},
      {"x/$&:=@~_-.y", "x/$&:=@~_-.y"},       {"%/?#", "%25/%3F%23"},
      {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
  };
  for (auto& c : cases) EXPECT_EQ(escapeKey(c.in), c.out) << c.in;
}

TEST(PartPath, NamedByDigestAndPackingOnlyWhenSafe) {
  ManifestFile f;
  f.sha256 = std::string(64, 'A');
  // The upper-case digest is lowered in the file name.
  EXPECT_EQ(partPath("dl", f), joinPath("dl", std::string(64, 'a') + ".part"));
  f.packing = "gz";
  EXPECT_EQ(partPath("dl", f), joinPath("dl", std::string(64, 'a') + ".gz.part"));
  f.packing = "../../x";
  // A packing or digest that contains path steps gives no path at all rather than a name outside
  // dl.
  EXPECT_EQ(partPath("dl", f), "");
  f.packing = "";
  f.sha256 = "../../../etc/passwd";
  EXPECT_EQ(partPath("dl", f), "");
}

class Gunzip : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::scratchDir("gunzip"); }
  std::string src(const std::string& bytes) {
    std::string p = joinPath(dir_, "src.gz.part");
    test::writeText(p, bytes);
    return p;
  }
  std::string target() { return joinPath(dir_, "out.ostrel-new"); }
  std::string dir_;
  Scratch scratch_;
};

TEST_F(Gunzip, UnpacksAndHashesWhatItWrites) {
  std::string content = test::noise(3 << 20, 1) + std::string(2 << 20, 'z');
  auto d = gunzipTo(src(test::gzipText(content)), target(), static_cast<int64_t>(content.size()), scratch_);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(*d, sha256Hex(content));
  EXPECT_EQ(test::readText(target()), content);
}

TEST_F(Gunzip, ConcatenatedMembersAreOneStream) {
  // Two gzip members back to back inflate to the 11 bytes of "hello world".
  auto d = gunzipTo(src(test::gzipText("hello ") + test::gzipText("world")), target(), 11, scratch_);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(test::readText(target()), "hello world");
}

TEST_F(Gunzip, DamagedStreamsFail) {
  std::string good = test::gzipText(std::string(100000, 'q'));
  std::string badCrc = good;
  // The gzip trailer ends with a 4-byte CRC followed by a 4-byte length, so the sixth byte from
  // the end lies in the CRC.
  badCrc[badCrc.size() - 6] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"checksum", badCrc, "gzip: invalid checksum"},
      {"truncated", good.substr(0, good.size() / 2), "unexpected EOF"},
      {"empty", "", "unexpected EOF"},
      {"garbage after a member", good + "xyz", "gzip: invalid header"},
  };
  for (auto& c : cases) {
    auto d = gunzipTo(src(c.bytes), target(), 100000, scratch_);
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().message(), c.message) << c.name;
  }
}

// A small object that inflates far past the entry's size stops at that size instead of
// filling the disk before the digest check.
TEST_F(Gunzip, StopsAtTheDeclaredSize) {
  // 64 MiB of zeros compresses to under 1 MiB; with a declared size of 1000, the output stops at
  // 1000 bytes and the error reads as a checksum mismatch.
  std::string bomb = test::gzipText(std::string(64 << 20, '\0'));
  ASSERT_LT(bomb.size(), 1u << 20);
  auto d = gunzipTo(src(bomb), target(), 1000, scratch_);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "checksum mismatch");
  EXPECT_LE(fileInfo(target())->size, 1000);
  // Exactly the declared size still unpacks.
  auto exact = gunzipTo(src(test::gzipText("hello")), target(), 5, scratch_);
  ASSERT_TRUE(exact) << exact.error().message();
}

TEST_F(Gunzip, BadHeaderLeavesTheTargetUntouched) {
  test::writeText(target(), "previous");
  // The header is checked before the target is opened, so the previous content survives.
  auto d = gunzipTo(src("this is not gzip at all"), target(), 100, scratch_);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "gzip: invalid header");
  EXPECT_EQ(test::readText(target()), "previous");
}

}  // namespace
}  // namespace ostrel
