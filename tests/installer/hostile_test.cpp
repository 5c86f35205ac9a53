// Hostile releases and a hostile CDN against a real run: work stays bounded by the
// manifest's figures, and transport failures read as network problems.
#include "base/text.h"
#include "installer/errors.h"
#include "run_fixture.h"
#include "sys/file.h"

namespace ostrel {
namespace {

using test::FaultRequest;
using test::FaultResponse;
using test::GameFile;

class HostileTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    files_ = {{"Game.exe", "exe"}, {"Data/obj.pak", test::noise(3 << 20, 7)}};
    rel_ = test::makeRelease("1.0", files_);
    serve(rel_);
    obj_ = rel_.manifest.files[1];
    body_ = rel_.objects.at(obj_.object);
  }
  size_t requestsFor(const std::string& key) const {
    size_t n = 0;
    for (auto& q : objectRequests()) n += q.path == "/cdn/" + key;
    return n;
  }

  std::vector<GameFile> files_;
  test::Release rel_;
  ManifestFile obj_;
  std::string body_;
};

// A 1 MiB object that inflates to 1 GiB: unpacking stops at the entry's size, so each of
// the three tries costs the object and a few MiB of disk, not a gigabyte.
TEST_F(HostileTest, GzipBombStopsAtTheDeclaredSize) {
  std::string member = test::gzipText(std::string(64 << 20, '\0'));
  std::string bomb;
  for (int i = 0; i < 16; ++i) bomb += member;
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  test::Release r = rel_;
  ManifestFile& f = r.manifest.files[1];
  f.packing = "gz";
  f.object = "bomb/1";
  f.packedSize = static_cast<int64_t>(bomb.size());
  r.objects = {{f.object, bomb}};
  serve(r);
  auto o = run(r);
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(), "Data/obj.pak: checksum mismatch");
  EXPECT_EQ(requestsFor(f.object), 3u);
  EXPECT_FALSE(pathExists(gamePath("Data/obj.pak.ostrel-new")));
  EXPECT_FALSE(pathExists(gamePath("Data/obj.pak")));
}

// Sizes near the top of the integer range must not wrap the free-space sum to a small need.
TEST_F(HostileTest, HugeSizesSaturateTheSpaceCheck) {
  test::Release r = rel_;
  for (int i = 0; i < 2; ++i) {
    ManifestFile f;
    f.path = strf("Data/huge%d.bin", i);
    f.size = int64_t{1} << 62;
    f.sha256 = std::string(64, static_cast<char>('a' + i));
    f.object = strf("huge/%d", i);
    r.manifest.files.push_back(f);
  }
  auto o = run(r);
  ASSERT_FALSE(o.status);
  EXPECT_TRUE(o.status.error().message().starts_with("no-space:9223372036854775807:"))
      << o.status.error().message();
  EXPECT_EQ(requestsFor("huge/0") + requestsFor("huge/1"), 0u);
}

// A download that keeps making progress is never cut off by a count of passes: here every
// answer breaks after 32 KiB, so the 3 MiB object takes about a hundred attempts.
TEST_F(HostileTest, ProgressKeepsADownloadGoingPastManyAttempts) {
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (q.path != "/cdn/" + obj_.object) return std::nullopt;
    auto r = test::fileResponse(q, body_);
    r.resetAfter = 32 << 10;
    return r;
  });
  auto o = run(rel_);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(test::readText(gamePath(obj_.path)), files_[1].content);
  EXPECT_GT(requestsFor(obj_.object), 64u);
}

// A body that ends before its announced length is an error at once, and the next attempt
// resumes where it ended. When no attempt gets further, the error says so in words the page
// shows as a network problem (the stall watchdog would have said "timeout" instead).
TEST_F(HostileTest, ABodyCutShortIsAnEarlyEndAndResumes) {
  constexpr size_t kCut = 300000;
  fault([&](const FaultRequest& q, int n) -> std::optional<FaultResponse> {
    if (q.path != "/cdn/" + obj_.object || n > 1) return std::nullopt;
    auto r = test::fileResponse(q, body_);
    r.declaredLength = static_cast<int64_t>(r.body.size());
    r.body.resize(kCut);
    return r;
  });
  auto o = run(rel_);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(test::readText(gamePath(obj_.path)), files_[1].content);
  auto reqs = objectRequests();
  std::vector<std::string> ranges;
  for (auto& q : reqs)
    if (q.path == "/cdn/" + obj_.object) ranges.push_back(q.header("Range"));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1], strf("bytes=%zu-", kCut));

  // Every answer cut: six attempts without progress, then the early end is the error.
  test::Release r = rel_;
  r.manifest.files[1].object = "cut/1";
  r.objects = {{"cut/1", body_}};
  serve(r);
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (q.path != "/cdn/cut/1") return std::nullopt;
    auto a = test::fileResponse(q, body_);
    a.declaredLength = static_cast<int64_t>(a.body.size());
    a.body.resize(std::min(a.body.size(), kCut));
    if (q.header("Range") != "") a.body.clear();
    return a;
  });
  test::writeText(gamePath("Data/obj.pak"), "old");
  auto cut = run(r);
  ASSERT_FALSE(cut.status);
  const std::string& msg = cut.status.error().message();
  EXPECT_TRUE(msg.starts_with("Data/obj.pak: get ")) << msg;
  EXPECT_NE(msg.find(": unexpected EOF"), std::string::npos) << msg;
}

// The stall watchdog ends a silent transfer with a timeout, not a bare cancellation.
TEST_F(HostileTest, AStallReadsAsANetworkTimeout) {
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (q.path != "/cdn/" + obj_.object) return std::nullopt;
    auto r = test::fileResponse(q, body_);
    r.stallAfter = 0;
    r.stallMs = 3000;
    return r;
  });
  auto o = run(rel_);
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(), "Data/obj.pak: network timeout: no data for 400 ms");
}

}  // namespace
}  // namespace ostrel
