// The speed limit seen from outside the limiter: a real run with 16 busy workers, and a
// server slower than the limit. The rate figure is printed for the benchmark record; the
// assertion is deliberately wide, since a loaded machine can only make the rate lower.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "../installer/run_fixture.h"
#include "installer/limiter.h"

namespace ostrel::test {
namespace {

using Clock = std::chrono::steady_clock;

class SpeedLimit : public RunFixture {
 protected:
  void TearDown() override { dlLimiter().set(0); }

  struct Sample {
    Clock::time_point at;
    int64_t done;
  };

  // Runs an install with `workers` large-file workers; `stopAfter` pauses it.
  // The stall limit must exceed the longest limiter pause (16 writers x 256 KiB at 2 MiB/s
  // is 2 s): a transfer waiting for its turn receives nothing and would look stalled.
  Status runWith(const Release& r, int64_t workers, std::chrono::milliseconds stopAfter,
                 std::vector<Sample>& samples) {
    InstallerTuning tuning = fastTuning();
    tuning.stallLimit = std::chrono::seconds(10);
    tuning.stallCheck = std::chrono::milliseconds(200);
    std::mutex smu;
    std::unique_ptr<Installer> inst;
    inst = newInstaller(
        dir_,
        [&](Progress p) {
          if (p.phase != "download") return;
          std::lock_guard lk(smu);
          samples.push_back({Clock::now(), p.done});
        },
        tuning);
    std::jthread stopper([&](std::stop_token st) {
      auto until = Clock::now() + stopAfter;
      while (!st.stop_requested() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      inst->pause();
    });
    return inst->run(Context::background(), r.channel, r.manifest, workers, false);
  }
};

TEST_F(SpeedLimit, SixteenBusyWorkersShareTwoMegabytesPerSecond) {
  std::vector<GameFile> files;
  for (int i = 0; i < 16; ++i)
    files.push_back({"Paks/p" + std::to_string(i) + ".pak", noise(3 << 20, 100 + i)});
  Release r = makeRelease("1.0", files);
  serve(r);
  dlLimiter().set(2);
  std::vector<Sample> samples;
  auto st = runWith(r, 16, std::chrono::milliseconds(12500), samples);
  if (!samples.empty()) {
    double all = std::chrono::duration<double>(samples.back().at - samples.front().at).count();
    std::printf("download samples %zu, %lld bytes in %.2f s\n", samples.size(),
                static_cast<long long>(samples.back().done - samples.front().done), all);
  }
  // 48 MiB cannot arrive in 12.5 s at 2 MiB/s: the pause ends the run.
  ASSERT_FALSE(st) << "the run finished: the limit was not applied";
  EXPECT_EQ(st.error().message(), "paused");

  // Every one of the 16 objects was being fetched at once.
  EXPECT_EQ(objectRequests().size(), 16u);
  // The rate over ten seconds after the first second (the initial quarter-second burst and
  // the connection set-up left out).
  ASSERT_GE(samples.size(), 20u);
  auto t0 = samples.front().at + std::chrono::seconds(1);
  const Sample* a = nullptr;
  const Sample* b = nullptr;
  for (auto& s : samples) {
    if (!a && s.at >= t0) a = &s;
    if (a && s.at <= a->at + std::chrono::seconds(10)) b = &s;
  }
  ASSERT_TRUE(a && b && b != a);
  double secs = std::chrono::duration<double>(b->at - a->at).count();
  double rate = static_cast<double>(b->done - a->done) / secs;
  std::printf("SPEED_LIMIT_RATE bytes_per_s=%.0f over_s=%.2f ratio=%.4f\n", rate, secs, rate / 2097152.0);
  // Never above the limit beyond the measurement's tick jitter; a busy machine may fall short.
  EXPECT_LT(rate, 2097152.0 * 1.05);
  EXPECT_GT(rate, 2097152.0 * 0.75);
}

TEST_F(SpeedLimit, ASlowServerUnderTheLimitIsNeitherThrottledNorTakenForStalled) {
  std::vector<GameFile> files = {{"a.pak", noise(1536 << 10, 7)}, {"b.pak", noise(1280 << 10, 8), true}};
  Release r = makeRelease("1.0", files);
  serve(r);
  // 32 KiB every 40 ms per connection, about 0.8 MB/s each: together below the 2 MB/s limit.
  fault([&](const FaultRequest& q, int) -> std::optional<FaultResponse> {
    std::string key = q.path.substr(5);
    auto resp = fileResponse(q, r.objects.at(key));
    resp.chunkSize = 32 << 10;
    resp.chunkDelayMs = 40;
    resp.close = true;
    return resp;
  });
  dlLimiter().set(2);
  std::vector<Sample> samples;
  auto start = Clock::now();
  auto st = runWith(r, 4, std::chrono::minutes(2), samples);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(objectRequests().size(), 2u);  // no attempt was given up as stalled
  for (auto& f : files) EXPECT_EQ(readText(gamePath(f.path)), f.content);
}

}  // namespace
}  // namespace ostrel::test
