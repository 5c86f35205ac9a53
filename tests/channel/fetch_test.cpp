/*
 * Checks fetching against local fault-injecting servers. fetchBytes accepts only status 200, cuts
 * bodies at its limit, sends fixed headers, reuses connections, follows redirects but gives up on
 * loops, stops on cancel and obeys the proxy variables. fetchChannel reads the channel document
 * and its .sig file from the configured CDN with one shared cache-bust query. It checks the
 * signature before the format.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "base/text.h"
#include "channel/cdn.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "crypto/crypto.h"
#include "fault_server.h"
#include "test_support.h"

namespace ostrel {
namespace {

using test::FaultRequest;
using test::FaultResponse;
using test::FaultServer;

TEST(FetchBytes, OnlyStatus200IsSuccess) {
  // 304, 206 and 204 count as success in HTTP but are failures here. The error names the status
  // and the full URL, query included.
  for (int status : {304, 206, 204, 404, 500}) {
    FaultServer srv([&](const FaultRequest&) {
      FaultResponse r;
      r.status = status;
      r.body = status == 304 || status == 204 ? "" : "partial";
      return r;
    });
    std::string url = srv.base() + "pc/latest.json?t=1";
    auto r = fetchBytes(Context::background(), url, kChannelLimit);
    ASSERT_FALSE(r) << status;
    EXPECT_EQ(r.error().message(), strf("HTTP %d: %s", status, url.c_str()));
  }
}

TEST(FetchBytes, HeadersAndLimit) {
  std::string big(3000, 'x');
  FaultServer srv([&](const FaultRequest& req) { return test::fileResponse(req, big, false); });
  // A limit smaller than the body truncates it without an error. A signature or digest check later
  // is what catches a cut document.
  auto r = fetchBytes(Context::background(), srv.base() + "doc", 1000);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->size(), 1000u);  // cut silently
  auto whole = fetchBytes(Context::background(), srv.base() + "doc", 3000);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, big);
  // The first recorded request shows no-cache, no Accept-Encoding and no Cookie header.
  auto req = srv.requests().front();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.header("User-Agent"), "OstrelLauncher/1.0.5");
  EXPECT_EQ(req.header("Cache-Control"), "no-cache");
  EXPECT_EQ(req.header("Accept-Encoding"), "");
  EXPECT_EQ(req.header("Cookie"), "");
}

// Many workers fetching many small files must keep their connections open between requests:
// a new connection per file made small-file installs several times slower.
TEST(FetchBytes, ConcurrentRequestsReuseConnections) {
  FaultServer srv([&](const FaultRequest& req) { return test::fileResponse(req, "body", false); });
  // Twelve workers each fetch 15 distinct paths, 180 requests in all.
  constexpr int kWorkers = 12, kEach = 15;
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        if (auto r = fetchBytes(Context::background(), srv.base() + strf("f%d-%d", w, i), 100);
            r && *r == "body")
          ++good;
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(good, kWorkers * kEach);
  // At most 24 connections, two per worker, for 180 requests means most requests went over a
  // connection that was already open.
  EXPECT_LE(srv.connections(), kWorkers * 2) << "requests: " << kWorkers * kEach;
}

TEST(FetchBytes, FollowsRedirectsAndStopsOnCancel) {
  FaultServer srv([](const FaultRequest& req) {
    FaultResponse r;
    if (req.path == "/old") {
      r.status = 302;
      r.headers.push_back({"Location", "/new"});
    } else if (req.path == "/loop") {
      r.status = 302;
      r.headers.push_back({"Location", "/loop"});
    } else if (req.path == "/stall") {
      r.body = std::string(100, 'a');
      // stallAfter makes the server stop partway through the body, so only the cancel can end the
      // read.
      r.stallAfter = 10;
    } else {
      r.body = "moved here";
    }
    return r;
  });
  auto r = fetchBytes(Context::background(), srv.base() + "old", 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "moved here");
  // /loop redirects to itself, so the client has to give up after a bounded number of hops.
  EXPECT_FALSE(fetchBytes(Context::background(), srv.base() + "loop", 100));

  Context ctx = Context::background().withCancel();
  std::thread canceller([&] {
    // The cancel comes 300 ms in, once the stall has begun. The 20 s bound below shows the read
    // was interrupted rather than left to run on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctx.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto s = fetchBytes(ctx, srv.base() + "stall", 1000);
  canceller.join();
  EXPECT_FALSE(s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(FetchBytes, ProxyFromEnvironment) {
#ifdef _WIN32
  // Wine's WinHTTP connects directly to a loopback target even with a named proxy, so this
  // case can only be checked on the native build here.
  GTEST_SKIP() << "named proxies to loopback are not honoured by the WinHTTP under test";
#endif
  FaultServer origin([](const FaultRequest&) {
    FaultResponse r;
    r.body = "direct";
    return r;
  });
  FaultServer proxy([](const FaultRequest& req) {
    FaultResponse r;
    r.body = "via proxy " + req.target;
    return r;
  });
  // The target is named "localhost" and the proxy 127.0.0.1, so no client can take one for
  // the other.
  std::string url = strf("http://localhost:%d/doc", origin.port());
  std::string proxyUrl = strf("http://127.0.0.1:%d", proxy.port());
  {
    // The lowercase forms are blanked so that only the uppercase values apply.
    test::ScopedEnv e({{"HTTP_PROXY", proxyUrl}, {"http_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
    auto r = fetchBytes(Context::background(), url, 1000);
    ASSERT_TRUE(r) << r.error().message();
    // The proxy echoes its request target, so this shows the client sent it the absolute URL.
    EXPECT_EQ(*r, "via proxy " + url);
  }
  {
    // NO_PROXY is a comma-separated list, and localhost still matches after the space that follows
    // the comma, so the request goes direct.
    test::ScopedEnv e({{"HTTP_PROXY", proxyUrl},
                       {"http_proxy", ""},
                       {"NO_PROXY", "example.org, localhost"},
                       {"no_proxy", ""}});
    auto r = fetchBytes(Context::background(), url, 1000);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "direct");
  }
}

// The fixture points each test at its own sub-folder of a shared local CDN, so tests never see
// each other's channel files.
class FetchChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    cdn_ = test::nginxCdn();
    // Adding the test name keeps the sub-folder distinct between tests.
    sub_ = "fetch-" + std::to_string(reinterpret_cast<uintptr_t>(this) % 100000) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  }
  // Returns the environment guard. The caller must keep it alive during the fetch, because a
  // discarded temporary would restore the variables at once.
  test::ScopedEnv env() {
    return test::ScopedEnv({{"OSTREL_LAUNCHER_CDN", cdn_.base + sub_}, {"OSTREL_LAUNCHER_CHANNEL", ""}});
  }
  test::Cdn cdn_;
  std::string sub_;
};

TEST_F(FetchChannel, GoodChannelFromNginx) {
  // The Unknown member checks that extra members are ignored once the signature has passed.
  std::string doc =
      R"({"schema":1,"game":{"version":"1.2","manifest":"m/1.2.json","sha256":"00","size":1},"Unknown":5})";
  test::publishChannel(cdn_.root, sub_ + "pc/latest.json", doc);
  auto e = env();
  auto c = fetchChannel(Context::background());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->game.version, "1.2");
}

TEST_F(FetchChannel, OversizeDocumentIsCutAndFailsItsSignature) {
  // The 1 MiB pad pushes the document past the channel size limit. The fetch cuts it, and the cut
  // bytes no longer match the signature made over the whole document.
  std::string doc = R"({"schema":1,"game":{"manifest":"m.json"},"pad":")" + std::string(1 << 20, 'p') + "\"}";
  test::publishChannel(cdn_.root, sub_ + "pc/latest.json", doc);
  auto e = env();
  auto c = fetchChannel(Context::background());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "channel signature does not match");
}

TEST_F(FetchChannel, SchemaTwoIsRejectedAfterTheSignature) {
  // The beta path is chosen through OSTREL_LAUNCHER_CHANNEL. A schema 2 document passes the
  // signature and fails only the format check.
  test::publishChannel(cdn_.root, sub_ + "pc/beta/next.json", R"({"schema":2,"game":{"manifest":"m.json"}})");
  test::ScopedEnv e(
      {{"OSTREL_LAUNCHER_CDN", cdn_.base + sub_}, {"OSTREL_LAUNCHER_CHANNEL", "pc/beta/next.json"}});
  auto c = fetchChannel(Context::background());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "unknown channel format (update the launcher)");
}

TEST(FetchChannelQuery, BothUrlsCarryTheSameNumber) {
  std::string doc = R"({"schema":1,"game":{"manifest":"m.json"}})";
  // The signature ends with a newline, which verification ignores as whitespace.
  std::string sig = base64Encode(*ed25519Sign(test::testReleaseSeed(), doc)) + "\n";
  FaultServer srv([&](const FaultRequest& req) {
    FaultResponse r;
    r.body = req.path == "/pc/latest.json.sig" ? sig : doc;
    return r;
  });
  test::ScopedEnv e({{"OSTREL_LAUNCHER_CDN", srv.base()}, {"OSTREL_LAUNCHER_CHANNEL", ""}});
  // Taking the number before and after the fetch brackets it, so the check holds even if a
  // 30-second boundary falls during the fetch.
  int64_t before = cacheBust(std::time(nullptr));
  auto c = fetchChannel(Context::background());
  int64_t after = cacheBust(std::time(nullptr));
  ASSERT_TRUE(c) << c.error().message();
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  std::string t1 = reqs[0].target.substr(reqs[0].target.find("?t=") + 3);
  std::string t2 = reqs[1].target.substr(reqs[1].target.find("?t=") + 3);
  EXPECT_EQ(reqs[0].path, "/pc/latest.json");
  EXPECT_EQ(reqs[1].path, "/pc/latest.json.sig");
  // Both URLs carry one number computed once, not one per request.
  EXPECT_EQ(t1, t2);
  EXPECT_GE(std::stoll(t1), before);
  EXPECT_LE(std::stoll(t1), after);
}

}  // namespace
}  // namespace ostrel
