// Every buffer an install run takes is released by the time the run returns, whichever
// thread took it. Worker threads end with each run, and the Windows toolchain runs a
// per-thread object's destructor after that thread's storage is released: a buffer kept
// that way is lost and a stray pointer is freed in its place, which corrupts the heap.
// This program replaces the global allocator to count the large blocks that are alive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "game_fixture.h"
#include "installer/errors.h"
#include "installer/installer.h"
#include "installer/limiter.h"
#include "test_support.h"

namespace {

// Transfer, hashing and unpacking buffers are all at least this large; the engine's
// everyday allocations are far smaller.
constexpr size_t kLarge = 64 * 1024;
constexpr size_t kSlots = 4096;

std::atomic_flag tableLock = ATOMIC_FLAG_INIT;
void* liveBlocks[kSlots];
size_t liveCount = 0;
bool tableFull = false;

struct TableGuard {
  TableGuard() {
    while (tableLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TableGuard() { tableLock.clear(std::memory_order_release); }
};

size_t largeBlocksAlive() {
  TableGuard g;
  return liveCount;
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (n >= kLarge) {
    TableGuard g;
    if (liveCount < kSlots)
      liveBlocks[liveCount++] = p;
    else
      tableFull = true;
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  {
    TableGuard g;
    for (size_t i = 0; i < liveCount; ++i)
      if (liveBlocks[i] == p) {
        liveBlocks[i] = liveBlocks[--liveCount];
        break;
      }
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// Every other form goes through the two above, so no block is taken from one allocator and
// given back to another (sanitizers supply their own forms of any left out).
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace ostrel {
namespace {

TEST(RunBuffers, AllReleasedWhenTheRunEnds) {
  auto cdn = test::nginxCdn();
  // More small files than the small-file workers, half of them packed, and large ones
  // that are still on their way when a run is paused.
  std::vector<test::GameFile> files;
  for (int i = 0; i < 40; ++i)
    files.push_back({strf("Data/f%02d.bin", i), test::noise(3000 + i, i), i % 2 == 0});
  for (int i = 0; i < 3; ++i)
    files.push_back({strf("Data/big%d.pak", i), test::noise(4 << 20, 100 + i), false});
  const std::string sub = "run-buffers/";
  auto rel = test::makeRelease("1.0", files, cdn.root, sub);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", cdn.base + sub}});
  std::string root = test::scratchDir("run-buffers");

  auto install = [&](const std::string& name, bool repair, bool pause) {
    std::unique_ptr<Installer> inst;
    std::atomic<bool> asked{false};
    std::thread pauser;
    inst = newInstaller(joinPath(root, name), [&](Progress p) {
      if (pause && p.phase == "download" && p.done > (1 << 20) && !asked.exchange(true))
        pauser = std::thread([&inst] { inst->pause(); });
    });
    Status st = inst->run(Context::background(), rel.channel, rel.manifest, 4, repair);
    if (pauser.joinable()) pauser.join();
    return st;
  };

  // First use sets up what lives for the whole process (the shared HTTP client).
  ASSERT_TRUE(install("warm-up", false, false));
  size_t before = largeBlocksAlive();

  Status fresh = install("game", false, false);
  ASSERT_TRUE(fresh) << fresh.error().message();
  Status repaired = install("game", true, false);
  ASSERT_TRUE(repaired) << repaired.error().message();
  // Slow enough that the pause lands while every large body is still arriving.
  dlLimiter().set(8);
  Status paused = install("paused", false, true);
  dlLimiter().set(0);
  ASSERT_FALSE(paused);
  EXPECT_TRUE(paused.error().is(kPausedTag)) << paused.error().message();

  EXPECT_FALSE(tableFull);
  EXPECT_EQ(largeBlocksAlive(), before);
}

}  // namespace
}  // namespace ostrel
