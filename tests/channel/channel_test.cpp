/*
 * Checks the channel layer without a network: the channel path and CDN base taken from the
 * environment, the rules for checking a channel document's ed25519 signature, decoding and format
 * checks, re-encoding in a fixed order, and the cache-bust number taken from the clock.
 */
#include <gtest/gtest.h>

#include "channel/cdn.h"
#include "channel/channel.h"
#include "crypto/crypto.h"
#include "test_support.h"

namespace ostrel {
namespace {

TEST(Channel, PathFromEnvironment) {
  struct {
    const char* value;
    const char* want;
  } cases[] = {
      {"pc/beta/test.json", "pc/beta/test.json"},
      {"  pc/beta/test.json\n", "pc/beta/test.json"},
      {"", "pc/latest.json"},
      {"pc/latest.json", "pc/latest.json"},
      {"PC/BETA/test.json", "pc/latest.json"},
      {"pc/beta/test.JSON", "pc/latest.json"},
      {"pc/beta/../x.json", "pc/latest.json"},
      {"pc/beta/a..b.json", "pc/latest.json"},
  };
  // Only a lowercase .json path with no ".." anywhere is taken, after surrounding whitespace is
  // trimmed. An empty or refused value falls back to pc/latest.json.
  for (auto& c : cases) {
    test::ScopedEnv env({{"OSTREL_LAUNCHER_CHANNEL", c.value}});
    EXPECT_EQ(channelPath(), c.want) << '"' << c.value << '"';
  }
}

TEST(Channel, BaseFromEnvironment) {
  {
    // Surrounding spaces are trimmed and a trailing slash is added, so relative paths can be
    // appended directly.
    test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", " http://127.0.0.1:8080/cdn "}});
    EXPECT_EQ(cdnBase(), "http://127.0.0.1:8080/cdn/");
  }
  {
    test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://h/x/"}});
    EXPECT_EQ(cdnBase(), "http://h/x/");
  }
  // A blank or whitespace-only value counts as unset and gives the built-in https base. Its exact
  // host is left unchecked.
  for (const char* unset : {"", "   \t"}) {
    test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", unset}});
    std::string base = cdnBase();
    EXPECT_EQ(base.rfind("https://", 0), 0u);
    EXPECT_EQ(base.back(), '/');
  }
}

TEST(Channel, SignatureRules) {
  // A fresh key pair is made on each run. The signature covers doc exactly as written, byte for
  // byte.
  auto kp = ed25519Generate();
  ASSERT_TRUE(kp);
  std::string key = base64Encode(kp->publicKey);
  std::string doc = R"({"schema":1,"game":{"manifest":"m.json"}})";
  std::string sig = base64Encode(*ed25519Sign(kp->seed, doc));
  auto other = ed25519Generate();
  std::string otherSig = base64Encode(*ed25519Sign(other->seed, doc));
  struct {
    std::string key, body, sig, want;
  } cases[] = {
      {key, doc, sig, ""},
      {key, doc, sig + "\n", ""},
      {key, doc, "  \t" + sig + "\r\n", ""},
      {"", doc, sig, "launcher built without a release key"},
      {"not base64!", doc, sig, "bad release key in launcher"},
      {base64Encode("short"), doc, sig, "bad release key in launcher"},
      {key, doc, "%%%", "bad channel signature encoding"},
      {key, doc, otherSig, "channel signature does not match"},
      {key, doc + " ", sig, "channel signature does not match"},                   // bytes exactly as served
      {key, doc, base64Encode("0123456789"), "channel signature does not match"},  // wrong length
  };
  for (auto& c : cases) {
    auto s = verifySigWithKey(c.key, c.body, c.sig);
    // Success maps to an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(s ? std::string() : s.error().message(), c.want) << c.sig;
  }
}

TEST(Channel, DecodeAndFormatCheck) {
  // Member names match ignoring case, and unknown members, nested or not, are skipped.
  auto c = decodeChannel(R"({"Schema":1,"GAME":{"manifest":"m/1.json","version":"2.1","sha256":"AB"},
      "extra":[1,{"x":2}],"launcher":{"version":"1.0.6","url":"l.exe","size":3},"workers":8,
      "notice":{"en":"Hi","de":"Hallo"},"maintenance":true,"media":{"video":{"url":"v.mp4","sha256":"cd","size":9}}})");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->game.manifest, "m/1.json");
  EXPECT_EQ(c->game.version, "2.1");
  ASSERT_TRUE(c->launcher);
  EXPECT_EQ(c->launcher->version, "1.0.6");
  EXPECT_EQ(c->workers, 8);
  EXPECT_TRUE(c->maintenance);
  EXPECT_EQ(c->media.at("video").size, 9);

  // A wrong schema, an empty manifest, a missing game and null all give the same advice to update
  // the launcher.
  const char* rejected[] = {R"({"schema":2,"game":{"manifest":"m.json"}})",
                            R"({"schema":1,"game":{"manifest":""}})", R"({"schema":1})", "null"};
  for (auto* d : rejected) {
    auto r = decodeChannel(d);
    ASSERT_FALSE(r) << d;
    EXPECT_EQ(r.error().message(), "unknown channel format (update the launcher)") << d;
  }
  // A quoted schema is a type error and trailing text is a syntax error, so these fail with other
  // messages.
  EXPECT_FALSE(decodeChannel(R"({"schema":"1","game":{"manifest":"m.json"}})"));
  EXPECT_FALSE(decodeChannel(R"({"schema":1,"game":{"manifest":"m.json"}} trailing)"));
}

TEST(Channel, EncodeInMemberOrderWithoutEmptyOptionals) {
  // Members that are zero, false or empty are left out when encoding. Output follows a fixed
  // member order rather than the input's, and game's version and build come before manifest.
  auto c = decodeChannel(R"({"maintenance":false,"notice":{},"workers":0,"game":{"manifest":"m.json",
      "sha256":"x","version":"1<2>&3","build":"b","size":5},"schema":1})");
  ASSERT_TRUE(c);
  EXPECT_EQ(
      encodeChannel(*c),
      R"({"schema":1,"game":{"version":"1\u003c2\u003e\u00263","build":"b","manifest":"m.json","sha256":"x","size":5}})");
  c->launcher = ChannelLauncher{"1.0.6", "l.exe", "ff", 10};
  c->workers = 4;
  c->notice = {{"fr", "Salut"}, {"en", "Hi"}};
  c->maintenance = true;
  // The media and notice keys come out sorted (music before video, en before fr), and media is
  // written ahead of schema.
  c->media = {{"video", {"v", "a", 1}}, {"music", {"m", "b", 2}}};
  EXPECT_EQ(
      encodeChannel(*c),
      R"({"media":{"music":{"url":"m","sha256":"b","size":2},"video":{"url":"v","sha256":"a","size":1}},)"
      R"("schema":1,"game":{"version":"1\u003c2\u003e\u00263","build":"b","manifest":"m.json","sha256":"x","size":5},)"
      R"("launcher":{"version":"1.0.6","url":"l.exe","sha256":"ff","size":10},"workers":4,)"
      R"("notice":{"en":"Hi","fr":"Salut"},"maintenance":true})");
}

TEST(Channel, CacheBustChangesEvery30Seconds) {
  // cacheBust is the time divided by 30 in whole numbers: 1800000000 and 1800000029 both give
  // 60000000, and 1800000030 starts 60000001.
  EXPECT_EQ(cacheBust(1800000000), 60000000);
  EXPECT_EQ(cacheBust(1800000029), 60000000);
  EXPECT_EQ(cacheBust(1800000030), 60000001);
  // Steps of 7 sample different offsets within a window. Times 30 seconds apart fall in different
  // windows.
  for (int64_t t = 1800000000; t < 1800000100; t += 7) EXPECT_NE(cacheBust(t), cacheBust(t + 30));
}

}  // namespace
}  // namespace ostrel
