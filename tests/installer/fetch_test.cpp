// One object against a misbehaving server: resumption, range answers, lengths, stalls,
// retries and failed verification.
#include "base/text.h"
#include "installer/errors.h"
#include "run_fixture.h"
#include "sys/file.h"

namespace ostrel {
namespace {

using test::FaultRequest;
using test::FaultResponse;
using test::GameFile;

// SetUp serves a two-file release. Every test then follows only the second file, 3 << 20 =
// 3,145,728 bytes of noise, ignoring requests for Game.exe.
class FetchTest : public test::RunFixture {
 protected:
  // The base SetUp runs first, before files_ is set and the release is served. obj_ and body_ come
  // from index 1, the same entry that expectInstalled compares with files_[1].
  void SetUp() override {
    RunFixture::SetUp();
    files_ = {{"Game.exe", "exe"}, {"Data/obj.pak", test::noise(3 << 20, 11)}};
    rel_ = test::makeRelease("1.0", files_);
    serve(rel_);
    obj_ = rel_.manifest.files[1];
    body_ = rel_.objects.at(obj_.object);
  }
  // Requests are matched by the CDN path built from the object key, not by the installed file
  // name.
  bool isObj(const FaultRequest& q) const { return q.path == "/cdn/" + obj_.object; }
  std::vector<FaultRequest> objRequests() const {
    std::vector<FaultRequest> out;
    for (auto& q : objectRequests())
      if (isObj(q)) out.push_back(q);
    return out;
  }
  // Success alone is not enough: the placed file must match the source content and its part file
  // must be gone.
  void expectInstalled(const Outcome& o) {
    ASSERT_TRUE(o.status) << o.status.error().message();
    EXPECT_EQ(test::readText(gamePath(obj_.path)), files_[1].content);
    EXPECT_FALSE(pathExists(partFor(obj_)));
  }

  std::vector<GameFile> files_;
  test::Release rel_;
  ManifestFile obj_;
  std::string body_;
};

// The part already holds the whole object, so nothing is fetched and all its bytes count as done.
TEST_F(FetchTest, ACompletePartNeedsNoRequest) {
  test::writeText(partFor(obj_), body_);
  auto o = run(rel_);
  expectInstalled(o);
  EXPECT_TRUE(objRequests().empty());
  EXPECT_EQ(o.phase("download").done, static_cast<int64_t>(body_.size()));
}

// The part holds 1 << 20 = 1,048,576 bytes, so the one request asks for bytes from that offset to
// the end.
TEST_F(FetchTest, APartialPartIsResumedWithARange) {
  test::writeText(partFor(obj_), body_.substr(0, 1 << 20));
  auto o = run(rel_);
  expectInstalled(o);
  ASSERT_EQ(objRequests().size(), 1u);
  EXPECT_EQ(objRequests()[0].header("Range"), "bytes=1048576-");
  EXPECT_EQ(objRequests()[0].header("User-Agent"), "OstrelLauncher/1.0.5");
}

// The part is 5 bytes longer than the object, so it is discarded. The request has no Range header
// and no bytes count as done.
TEST_F(FetchTest, APartLongerThanTheObjectIsDropped) {
  test::writeText(partFor(obj_), body_ + "extra");
  auto o = run(rel_);
  expectInstalled(o);
  ASSERT_EQ(objRequests().size(), 1u);
  EXPECT_EQ(objRequests()[0].header("Range"), "");
  EXPECT_EQ(o.phase("download").done, 0);
}

// The server ignores Range and sends a 200 with the full body. Because the part holds only 'x'
// bytes, the install can only succeed if the whole part is rewritten from that body.
TEST_F(FetchTest, A200ToARangeRequestRefillsThePart) {
  test::writeText(partFor(obj_), std::string(1 << 20, 'x'));  // wrong bytes: only a refill can succeed
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (!isObj(q)) return std::nullopt;
    return test::fileResponse(q, body_, /*honorRange=*/false);
  });
  auto o = run(rel_);
  expectInstalled(o);
  ASSERT_EQ(objRequests().size(), 1u);
  EXPECT_EQ(objRequests()[0].header("Range"), "bytes=1048576-");
}

// Only the first request, n of 1, gets a 416. The retry must drop the 1000-byte part and ask for
// the whole object without a Range.
TEST_F(FetchTest, A416DeletesThePartAndStartsOver) {
  test::writeText(partFor(obj_), body_.substr(0, 1000));
  fault([&](const FaultRequest& q, int n) -> std::optional<FaultResponse> {
    if (!isObj(q) || n > 1) return std::nullopt;
    FaultResponse r;
    r.status = 416;
    return r;
  });
  auto o = run(rel_);
  expectInstalled(o);
  auto reqs = objRequests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Range"), "bytes=1000-");
  EXPECT_EQ(reqs[1].header("Range"), "");
}

// Requests 1 and 2 get a 5000-byte answer. All three requests go out without a Range header, so
// nothing from the short answers was kept as a part to resume.
TEST_F(FetchTest, AWrongAnnouncedLengthIsRetriedWithoutWriting) {
  fault([&](const FaultRequest& q, int n) -> std::optional<FaultResponse> {
    if (!isObj(q) || n > 2) return std::nullopt;
    FaultResponse r;
    r.body = body_.substr(0, 5000);
    return r;
  });
  auto o = run(rel_);
  expectInstalled(o);
  EXPECT_EQ(objRequests().size(), 3u);
  for (auto& q : objRequests()) EXPECT_EQ(q.header("Range"), "");
}

// The first answer goes silent after 300000 bytes for 20 s. Finishing within 10 s shows the stall
// was cut off early, and the retry resumes at byte 300000.
TEST_F(FetchTest, AStalledTransferIsCancelledAndResumed) {
  fault([&](const FaultRequest& q, int n) -> std::optional<FaultResponse> {
    if (!isObj(q) || n > 1) return std::nullopt;
    auto r = test::fileResponse(q, body_);
    r.stallAfter = 300000;
    r.stallMs = 20000;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  auto o = run(rel_);
  expectInstalled(o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  auto reqs = objRequests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].header("Range"), "bytes=300000-");
}

// Every answer is a 503. The error names the file and status both in the result and in the last
// progress report.
TEST_F(FetchTest, SixFailuresInARowGiveUpAfterTheRetryPauses) {
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (!isObj(q)) return std::nullopt;
    FaultResponse r;
    r.status = 503;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  auto o = run(rel_);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(), "Data/obj.pak: HTTP 503");
  EXPECT_EQ(o.last.phase, "error");
  EXPECT_EQ(o.last.error, "Data/obj.pak: HTTP 503");
  EXPECT_EQ(objRequests().size(), 6u);
  // Pauses of 1, 4, 9, 10 and 10 units (20 ms here) between the six attempts.
  EXPECT_GE(took, std::chrono::milliseconds(34 * 20));
  // Placed files keep their records; the run stays pending.
  LocalState s = loadState(dir_);
  // The release stays pending, and Game.exe, which was already placed, keeps its record.
  EXPECT_EQ(s.pending, "1.0");
  EXPECT_EQ(s.files.count("Game.exe"), 1u);
}

TEST_F(FetchTest, ProgressResetsTheFailureCount) {
  // Every attempt delivers a little and then breaks: far more than six attempts succeed.
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    if (!isObj(q)) return std::nullopt;
    auto r = test::fileResponse(q, body_);
    r.resetAfter = 400000;
    return r;
  });
  auto o = run(rel_);
  expectInstalled(o);
  // Each answer breaks after 400,000 bytes, so the 3,145,728-byte object needs at least 8 requests
  // (3,145,728 / 400,000 is about 7.9).
  EXPECT_GE(objRequests().size(), 8u);
}

TEST_F(FetchTest, ContentThatNeverVerifiesIsFetchedThreeTimes) {
  struct Case {
    const char* name;
    std::string z;
    std::string object;
    const char* message;
  } cases[] = {
      {"gzip of other content", "gz", test::gzipText("not the file at all"),
       "Data/obj.pak: checksum mismatch"},
      {"broken gzip", "gz", "\x1f\x8b garbage", "Data/obj.pak: gzip: invalid header"},
      {"plain other content", "", std::string(body_.size(), 'w'), "Data/obj.pak: checksum mismatch"},
      {"unknown packing", "xz", "whatever", "Data/obj.pak: unknown packing \"xz\""},
  };
  int round = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a copy of the release, so one case's packing cannot leak into the next.
    test::Release r = rel_;
    ManifestFile& f = r.manifest.files[1];
    f.packing = c.z;
    // Each round gets its own object key, so the count of three requests is not mixed with
    // requests from earlier rounds.
    f.object = strf("bad/%d", round++);
    // A plain object has no packed size, while a packed one declares the exact size of the served
    // bytes.
    f.packedSize = c.z.empty() ? 0 : static_cast<int64_t>(c.object.size());
    r.objects = {{f.object, c.object}};
    serve(r);
    auto o = run(r);
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().message(), c.message);
    size_t mine = 0;
    for (auto& q : objectRequests()) mine += q.path == "/cdn/" + f.object;
    EXPECT_EQ(mine, 3u);
    // After three failed tries nothing is left behind: no unpacked temporary, no part and no
    // installed file.
    EXPECT_FALSE(pathExists(gamePath("Data/obj.pak.ostrel-new")));
    EXPECT_FALSE(pathExists(partFor(f)));
    EXPECT_FALSE(pathExists(gamePath("Data/obj.pak")));
  }
}

}  // namespace
}  // namespace ostrel
