/*
 * Checks fetchManifest. The manifest comes from the CDN base plus the channel's manifest path,
 * with no query and no signature file. Its SHA-256 is compared with the channel's digest, in
 * either letter case, before any decoding. HTTP failures report the status and the URL.
 */
#include <gtest/gtest.h>
#include <cctype>

#include "base/text.h"
#include "channel/manifest.h"
#include "crypto/crypto.h"
#include "fault_server.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Uppercases ASCII letters. The cast to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(FetchManifest, DigestInEitherCaseAndMismatch) {
  const std::string body =
      R"({"schema":1,"version":"3.0","exe":"Game.exe","files":[{"p":"Game.exe","s":1,"h":"00","o":"o/1"}]})";
  std::string served = body;
  test::FaultServer srv([&](const test::FaultRequest&) {
    test::FaultResponse r;
    r.body = served;
    return r;
  });
  // The base has no trailing slash, and the request target below shows one is added before the
  // manifest path.
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", srv.base() + "cdn"}});
  Channel ch;
  ch.game.manifest = "m/3.0.json";
  std::string hex = sha256Hex(body);
  for (std::string digest : {hex, upper(hex)}) {
    ch.game.sha256 = digest;
    auto m = fetchManifest(Context::background(), ch);
    ASSERT_TRUE(m) << digest << ": " << m.error().message();
    EXPECT_EQ(m->version, "3.0");
  }
  auto reqs = srv.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().target, "/cdn/m/3.0.json");  // no query, no signature fetch

  // One extra newline changes the digest, so any byte-level change from what the channel vouches
  // for is refused.
  served = body + "\n";  // one line ending more than the vouched document
  auto bad = fetchManifest(Context::background(), ch);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "manifest checksum does not match the channel");

  // The digest is checked before decoding: a vouched manifest that fails its format check.
  served = R"({"schema":1,"exe":"Game.exe","files":[]})";
  ch.game.sha256 = sha256Hex(served);
  auto empty = fetchManifest(Context::background(), ch);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "unknown manifest format");

  // With status 404 there is no body to check, so the HTTP error is what is reported.
  srv.setHandler([](const test::FaultRequest&) {
    test::FaultResponse r;
    r.status = 404;
    return r;
  });
  auto missing = fetchManifest(Context::background(), ch);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "HTTP 404: " + srv.base() + "cdn/m/3.0.json");
}

}  // namespace
}  // namespace ostrel
