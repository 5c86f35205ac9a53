/*
 * Exercises the media cache against local HTTP servers. ensureMedia downloads and checks one
 * channel entry, syncMedia does this for each known kind and records the result through a
 * SettingsAccess, and mediaBase64 serves a recorded file back as base64. Files are named by the
 * lower-case digest plus an extension chosen by kind, under mediaDir of a scratch data folder
 * named after the running test. FaultServer plays the CDN where a test must count requests or make
 * them fail, stall or slow down, and MemSettings counts how often the settings were written.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "crypto/crypto.h"
#include "fault_server.h"
#include "channel/channel.h"
#include "media/media_cache.h"
#include "mem_settings.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

using test::FaultRequest;
using test::FaultResponse;
using test::FaultServer;

// An entry whose digest and size match the bytes exactly, so only the url decides where they are
// fetched from.
ChannelMedia entryFor(const std::string& url, const std::string& bytes) {
  return ChannelMedia{url, sha256Hex(bytes), static_cast<int64_t>(bytes.size())};
}

// Deterministic filler from a linear congruential step. The narrowing cast keeps bits 16 to 23 of
// each state as one byte, so a seed always yields the same bytes.
std::string pseudoRandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

// ASCII-only upper-casing, used to send a digest in capitals.
std::string toUpper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Each test gets its own data folder, so files() sees only that test's cache.
class MediaCache : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = test::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Maps the name to the size of each file in the cache folder, so an empty map means a failed
  // download left nothing there.
  std::map<std::string, int64_t> files() { return listFileSizes(mediaDir(data_)); }
  std::string data_;
  test::MemSettings settings_;
};

TEST_F(MediaCache, BothKindsFromASignedChannelOnNginxThenServedAsBase64) {
  test::Cdn cdn = test::nginxCdn();
  // A subfolder derived from the fixture's address keeps this run's files apart on the shared CDN
  // root, and % 100000 keeps the name short.
  std::string sub = "media-" + std::to_string(reinterpret_cast<uintptr_t>(this) % 100000) + "/";
  std::string video = pseudoRandom(3 << 20, 1), music = pseudoRandom(700 * 1024, 2);
  test::writeText(joinPath(cdn.root, sub + "m/intro.mp4"), video);
  test::writeText(joinPath(cdn.root, sub + "m/theme.ogg"), music);
  // The music digest in upper case: any letter case is accepted.
  std::string doc =
      strf(R"({"media":{"video":{"url":"m/intro.mp4","sha256":"%s","size":%zu},)"
           R"("music":{"url":"m/theme.ogg","sha256":"%s","size":%zu}},)"
           R"("schema":1,"game":{"version":"1","manifest":"m.json","sha256":"00","size":1}})",
           sha256Hex(video).c_str(), video.size(), toUpper(sha256Hex(music)).c_str(), music.size());
  test::publishChannel(cdn.root, sub + "pc/latest.json", doc);
  // The entry urls are relative ("m/intro.mp4"), so they resolve against this CDN base, subfolder
  // included.
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", cdn.base + sub}, {"OSTREL_LAUNCHER_CHANNEL", ""}});
  auto fetched = fetchChannel(Context::background());
  ASSERT_TRUE(fetched) << fetched.error().message();
  const Channel& ch = *fetched;

  std::vector<std::string> evals;
  // The callback receives the page script to run once both kinds are ready, and it is called
  // exactly once.
  EXPECT_TRUE(syncMediaAndNotify(
      Context::background(), data_, &ch, [&](const std::string& js) { evals.push_back(js); },
      settings_.access()));
  EXPECT_EQ(evals, std::vector<std::string>{"window.onMedia&&window.onMedia()"});
  // The channel's whole media map is recorded, in a single settings update.
  EXPECT_EQ(settings_.get()->media, ch.media);
  EXPECT_EQ(settings_.updates(), 1);
  // Files are keyed by the lower-case digest, even though the music digest arrived in capitals.
  EXPECT_EQ(files(), (std::map<std::string, int64_t>{{sha256Hex(video) + ".mp4", video.size()},
                                                     {sha256Hex(music) + ".ogg", music.size()}}));
  EXPECT_EQ(mediaBase64(data_, "video", settings_.access()), base64Encode(video));
  EXPECT_EQ(mediaBase64(data_, "music", settings_.access()), base64Encode(music));
  // A kind with nothing cached gives empty text, not an error.
  EXPECT_EQ(mediaBase64(data_, "image", settings_.access()), "");
}

TEST_F(MediaCache, CachedFilesCostNoRequestAndNewerEntriesReplaceOlder) {
  std::string v1 = "video one", v2 = "video two!", tune = "a tune";
  FaultServer srv([&](const FaultRequest& req) {
    FaultResponse r;
    r.body = req.path == "/v1.mp4" ? v1 : req.path == "/v2.mp4" ? v2 : tune;
    return r;
  });
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  Channel ch;
  ch.media["video"] = entryFor("v1.mp4", v1);
  ch.media["music"] = entryFor("t.ogg", tune);
  ch.media["image"] = entryFor("i.png", "picture");  // no such kind: skipped
  ASSERT_TRUE(syncMedia(Context::background(), data_, &ch, settings_.access()));
  // Two requests, one each for video and music; the image entry makes none.
  EXPECT_EQ(srv.requests().size(), 2u);
  EXPECT_EQ(settings_.get()->media.count("image"), 0u);
  // Each request carries the launcher's User-Agent with its version.
  EXPECT_EQ(srv.requests()[0].header("User-Agent"), "OstrelLauncher/1.0.5");

  // A complete cache: ready again, recorded again, no request and no hashing.
  ASSERT_TRUE(syncMedia(Context::background(), data_, &ch, settings_.access()));
  // Still two requests, yet the record is written again, bringing the update count to 2.
  EXPECT_EQ(srv.requests().size(), 2u);
  EXPECT_EQ(settings_.updates(), 2);

  ch.media["video"] = entryFor("v2.mp4", v2);
  // The new video replaces the old file, while the unchanged music file stays.
  ASSERT_TRUE(syncMedia(Context::background(), data_, &ch, settings_.access()));
  EXPECT_EQ(files(), (std::map<std::string, int64_t>{{sha256Hex(v2) + ".mp4", v2.size()},
                                                     {sha256Hex(tune) + ".ogg", tune.size()}}));
  EXPECT_EQ(mediaBase64(data_, "video", settings_.access()), base64Encode(v2));
}

TEST_F(MediaCache, BadDownloadsLeaveNothingBehind) {
  std::string body = "the real media bytes";
  FaultServer srv([&](const FaultRequest& req) {
    FaultResponse r;
    r.body = body;
    if (req.path == "/missing.mp4") r.status = 404;
    // A body longer than the entry's size.
    if (req.path == "/long.mp4") r.body = body + std::string(100000, 'x');
    if (req.path == "/stall.mp4") {
      r.stallAfter = 5;  // then nothing until the server stops
    }
    return r;
  });
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  struct Case {
    const char* name;
    ChannelMedia media;
    std::string want;
  };
  ChannelMedia good = entryFor("good.mp4", body);
  // Each variant copies good and changes one field, so each case fails for one reason.
  ChannelMedia wrongSize = good, wrongDigest = good, missing = good, longer = good, huge = good;
  wrongSize.size += 1;
  wrongDigest.sha256 = sha256Hex("other");
  missing.url = "missing.mp4";
  longer.url = "long.mp4";
  // Just past kMediaLimit. The table expects the same message here as for a size mismatch.
  huge.size = kMediaLimit + 1;
  // Size, digest, an overlong body and the size cap all read as a checksum mismatch, and an empty
  // url or digest reads as "no video". A digest that is not exactly 64 hexadecimal digits, such as
  // one holding ".." or ending in a slash, gets its own message.
  const Case cases[] = {
      {"wrong size", wrongSize, "video checksum mismatch"},
      {"wrong digest", wrongDigest, "video checksum mismatch"},
      {"body longer than its entry", longer, "video checksum mismatch"},
      {"larger than 64 MiB", huge, "video checksum mismatch"},
      {"HTTP status", missing, "HTTP 404"},
      {"no url", ChannelMedia{"", good.sha256, good.size}, "no video"},
      {"no digest", ChannelMedia{"good.mp4", "", good.size}, "no video"},
      {"digest naming another folder", ChannelMedia{"good.mp4", "../../../../settings", good.size},
       "video digest is not 64 hexadecimal digits"},
      {"digest of 63 digits and a slash",
       ChannelMedia{"good.mp4", good.sha256.substr(0, 63) + "/", good.size},
       "video digest is not 64 hexadecimal digits"},
  };
  for (auto& c : cases) {
    auto st = ensureMedia(Context::background(), data_, "video", c.media);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.want) << c.name;
    // Checked after every case: a failed download leaves no file in the folder.
    EXPECT_TRUE(files().empty()) << c.name;
  }
  // An unknown kind is refused with "no image", even for a good entry.
  auto unknownKind = ensureMedia(Context::background(), data_, "image", good);
  ASSERT_FALSE(unknownKind);
  EXPECT_EQ(unknownKind.error().message(), "no image");

  // A stalled server ends with the caller's deadline (the media deadline is the outer bound).
  ChannelMedia stalled = good;
  stalled.url = "stall.mp4";
  auto st = ensureMedia(Context::background().withTimeout(std::chrono::seconds(2)), data_, "video", stalled);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(kDeadlineTag)) << st.error().message();
  EXPECT_TRUE(files().empty());

  // None of those recorded anything; a good entry still works afterwards.
  Channel ch;
  ch.media["video"] = wrongDigest;
  // A failed sync writes no record, so the update count stays 0.
  EXPECT_FALSE(syncMedia(Context::background(), data_, &ch, settings_.access()));
  EXPECT_EQ(settings_.updates(), 0);
  // The earlier failures leave nothing that blocks a good download, and exactly one file results.
  ASSERT_TRUE(ensureMedia(Context::background(), data_, "video", good));
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(MediaCache, OfflineStartServesTheRecordedCache) {
  std::string video = "cached video", music = "cached music";
  Settings s;
  s.media["video"] = entryFor("v.mp4", video);
  s.media["music"] = entryFor("m.ogg", music);
  // The files are put where mediaPath says, so the recorded entries already look cached.
  test::writeText(mediaPath(data_, "video", s.media["video"]), video);
  test::writeText(mediaPath(data_, "music", s.media["music"]), music);
  settings_.set(s);

  // A CDN address the test expects to be unreachable.
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:9/"}});
  // No channel, a channel without media and a download that fails all return false, yet the
  // recorded cache is still served afterwards.
  EXPECT_FALSE(syncMedia(Context::background(), data_, nullptr, settings_.access()));  // no channel
  Channel noMedia;
  EXPECT_FALSE(syncMedia(Context::background(), data_, &noMedia, settings_.access()));
  Channel unreachable;
  unreachable.media["video"] = entryFor("new.mp4", "a newer video");
  EXPECT_FALSE(syncMedia(Context::background(), data_, &unreachable, settings_.access()));
  EXPECT_EQ(mediaBase64(data_, "video", settings_.access()), base64Encode(video));
  EXPECT_EQ(mediaBase64(data_, "music", settings_.access()), base64Encode(music));

  // Same size, other content: served as it is (sizes only are checked).
  test::writeText(mediaPath(data_, "music", s.media["music"]), "CACHED MUSIC");
  EXPECT_EQ(mediaBase64(data_, "music", settings_.access()), base64Encode("CACHED MUSIC"));
  // Truncated or deleted by hand: empty text.
  test::writeText(mediaPath(data_, "music", s.media["music"]), "cut");
  // "cut" is shorter than the recorded size, so the file is not served.
  EXPECT_EQ(mediaBase64(data_, "music", settings_.access()), "");
  removeFile(mediaPath(data_, "video", s.media["video"]));
  EXPECT_EQ(mediaBase64(data_, "video", settings_.access()), "");
}

TEST_F(MediaCache, RecordsFromSettingsNeverNameFilesOutsideTheCache) {
  // settings.json is outside input: a digest that would climb out of the folder names nothing.
  std::string secret = "not media";
  test::writeText(joinPath(data_, "secret.mp4"), secret);
  Settings s;
  // "../secret" is not a 64-digit digest, so mediaPath gives an empty path rather than naming
  // data_/secret.mp4.
  s.media["video"] = ChannelMedia{"x.mp4", "../secret", static_cast<int64_t>(secret.size())};
  s.media["music"] = ChannelMedia{"x.ogg", std::string(64, 'a'), int64_t(1) << 40};  // a size past the cap
  // The file exists at the music path, but its record claims 1 << 40 bytes (1 TiB), so it is still
  // not served.
  test::writeText(mediaPath(data_, "music", s.media["music"]), "x");
  settings_.set(s);
  EXPECT_EQ(mediaPath(data_, "video", s.media["video"]), "");
  EXPECT_EQ(mediaBase64(data_, "video", settings_.access()), "");
  EXPECT_EQ(mediaBase64(data_, "music", settings_.access()), "");
  // Upper-case digests are lowered in the path: 64 'F' name a file of 64 'f' plus ".mp4".
  EXPECT_EQ(mediaPath(data_, "video", ChannelMedia{"", std::string(64, 'F'), 0}),
            joinPath(data_, "media", std::string(64, 'f') + ".mp4"));
  // An unknown kind still gets a path, with an empty extension after the dot.
  EXPECT_EQ(mediaPath(data_, "image", ChannelMedia{"", std::string(64, 'a'), 0}),
            joinPath(data_, "media", std::string(64, 'a') + "."));
}

TEST_F(MediaCache, OneSynchronisationAtATime) {
  // Two refreshes in a row must not write the same ".part" file at once: the second waits
  // for the first and then finds the file cached.
  std::string video = pseudoRandom(256 * 1024, 3);
  std::atomic<int> requests{0};
  FaultServer srv([&](const FaultRequest&) {
    ++requests;
    FaultResponse r;
    r.body = video;
    r.chunkSize = 16 * 1024;
    r.chunkDelayMs = 20;  // long enough for the second synchronisation to start meanwhile
    return r;
  });
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", srv.base()}});
  Channel ch;
  ch.media["video"] = entryFor("v.mp4", video);
  std::atomic<int> ready{0};
  {
    // Leaving this block joins both jthreads before the counts are read.
    std::jthread a([&] { ready += syncMedia(Context::background(), data_, &ch, settings_.access()); });
    std::jthread b([&] { ready += syncMedia(Context::background(), data_, &ch, settings_.access()); });
  }
  // ready adds up both bool results, so 2 means both syncs succeeded, and a single request means
  // the second reused the first one's file.
  EXPECT_EQ(ready, 2);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(files().size(), 1u);
}

}  // namespace
}  // namespace ostrel
