/*
 * These tests check the machine profile. gfxLevel turns an adapter name, its video memory and the
 * RAM into a level from 1 to 3, and pickBestAdapter chooses among adapters. drmAdapters reads a
 * fake sysfs DRM tree, once with a PCI id database and once without, and meminfoTotal parses a
 * meminfo file. The DrmTree fixture rebuilds the same tree under a scratch folder in SetUp, so a
 * test may add files before it calls drmAdapters. The last test runs the real probes on the host.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "profile/adapters.h"
#include "profile/machine.h"
#include "test_support.h"

namespace ostrel {
namespace {

// 1 << 20 is 1048576 bytes. The cases use values one byte below a limit, such as 8 * kGiB - 1, to
// pin which side of each comparison is inclusive.
constexpr uint64_t kMiB = 1ULL << 20;

// Some traced rows: an empty name gives 1 even with 32 GiB of RAM. A name-weak adapter with 2 GiB
// of VRAM gives 1 at 8 GiB - 1 of RAM and 2 at exactly 8 GiB. Video memory one byte under 1 GiB
// gives 1 even with 64 GiB of RAM. A strong adapter with 4 GiB of VRAM gives 3 at 12 GiB of RAM
// and 2 at 12 GiB - 1.
TEST(GfxLevel, RuleTable) {
  struct Case {
    const char* name;
    uint64_t vram, ram;
    int level;
  } cases[] = {
      // no readable adapter
      {"", 0, 32 * kGiB, 1},
      // weak by name or memory, under 8 GiB of memory
      {"Intel(R) UHD Graphics 620", 2 * kGiB, 8 * kGiB - 1, 1},
      {"NVIDIA GeForce GT 710", 512 * kMiB, 4 * kGiB, 1},
      // weak by name, 8 GiB or more (exactly 8 GiB counts)
      {"Intel(R) Iris(R) Xe Graphics", 512 * kMiB, 16 * kGiB, 1},
      {"Intel(R) Arc(TM) A770 Graphics", 8 * kGiB, 32 * kGiB, 2},  // never 3
      {"UHD Graphics", kGiB, 8 * kGiB, 2},
      {"Mesa IRIS driver", 2 * kGiB, 8 * kGiB, 2},
      {"AMD Radeon(TM) Graphics", 512 * kMiB, 16 * kGiB, 1},
      {"AMD Radeon(TM) Graphics", 2 * kGiB, 16 * kGiB, 2},
      // weak by memory only
      {"NVIDIA GeForce GT 1030", kGiB - 1, 64 * kGiB, 1},
      // not weak
      {"AMD Radeon RX 6600", 8 * kGiB, 16 * kGiB, 3},
      {"NVIDIA GeForce RTX 4070", 4 * kGiB, 12 * kGiB, 3},  // exactly 12 GiB counts
      {"NVIDIA GeForce RTX 4070", 8 * kGiB, 8 * kGiB, 2},   // 3 needs 12 GiB
      {"NVIDIA GeForce RTX 4070", 4 * kGiB, 12 * kGiB - 1, 2},
      {"NVIDIA GeForce GTX 1050", 2 * kGiB, 4 * kGiB, 2},
      {"NVIDIA GeForce GTX 1050", 4 * kGiB - 1, 64 * kGiB, 2},
      {"NVIDIA Quadro K620", kGiB, 8 * kGiB - 1, 1},
      {"NVIDIA Quadro K620", kGiB, 8 * kGiB, 2},
      {"NVIDIA Quadro K620", 2 * kGiB - 1, 16 * kGiB, 2},
  };
  // The name, VRAM and RAM are printed on failure so the failing row can be found.
  for (auto& c : cases)
    EXPECT_EQ(gfxLevel(c.name, c.vram, c.ram), c.level) << c.name << " " << c.vram << " " << c.ram;
}

// The chosen adapter has the most memory, and on a tie the later one wins. Entries with an empty
// name are skipped, and an empty list gives an adapter with an empty name.
TEST(BestAdapter, MostMemoryLastOnTieNamedOnly) {
  EXPECT_EQ(pickBestAdapter({}).Name, "");
  // a laptop: the discrete adapter wins
  auto laptop =
      pickBestAdapter({{"Intel(R) UHD Graphics", 128 * kMiB}, {"NVIDIA GeForce RTX 3050", 4 * kGiB}});
  EXPECT_EQ(laptop.Name, "NVIDIA GeForce RTX 3050");
  EXPECT_EQ(gfxLevel(laptop.Name, laptop.VRAM, 16 * kGiB), 3);
  // equal memory: the later one
  EXPECT_EQ(pickBestAdapter({{"A", 2 * kGiB}, {"B", 2 * kGiB}, {"C", kGiB}}).Name, "B");
  // no name: never chosen, whatever it reports
  auto unnamed = pickBestAdapter({{"Basic Display", 0}, {"", 16 * kGiB}});
  // The unnamed 16 GiB entry is passed over, so the named adapter with 0 bytes is returned.
  EXPECT_EQ(unnamed.Name, "Basic Display");
  EXPECT_EQ(unnamed.VRAM, 0u);
}

// A sysfs tree with an integrated Intel adapter, an AMD card reporting its memory, a connector
// entry, a virtual display without PCI ids, and a card numbered past 9.
class DrmTree : public ::testing::Test {
 protected:
  // card0 has ids but no memory file. card1's device id ends in a newline and it reports a VRAM
  // total. card2 has only a uevent and no ids. The pci.ids text mixes a comment, vendor lines,
  // tab-indented device lines, a two-tab subsystem line and a "C" class section the parser must
  // step over.
  void SetUp() override {
    root_ = test::scratchDir("drm");
    card("card0", "0x8086", "0x3e92", "");
    // This connector entry sits beside the cards under class/drm and must not count as an adapter;
    // the tests expect three.
    test::writeText(joinPath(root_, "class", "drm", "card0-HDMI-A-1", "status"), "connected\n");
    card("card1", "0x1002", "0x73ff\n", "8573157376\n");
    test::writeText(joinPath(root_, "class", "drm", "card2", "device", "uevent"), "DRIVER=simpledrm\n");
    card("card10", "0x10de", "0x2484", "");
    ids_ = joinPath(root_, "pci.ids");
    test::writeText(ids_,
                    "# comment\n"
                    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                    "\t73fe  Navi 23\n"
                    "\t73ff  Navi 23 [Radeon RX 6600/6600 XT/6600M]\n"
                    "\t\t1002 0e36  Radeon RX 6600 reference\n"
                    "10de  NVIDIA Corporation\n"
                    "\t2484  GA104 [GeForce RTX 3070]\n"
                    "8086  Intel Corporation\n"
                    "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                    "C 03  Display controller\n"
                    "\t00  VGA compatible controller\n");
  }
  // The vendor id always gets a trailing newline, while the device id is written as given, so both
  // forms are covered. An empty vram string leaves out mem_info_vram_total, and the adapter then
  // reports 0.
  void card(const char* name, const char* vendor, const char* device, const char* vram) {
    std::string dev = joinPath(root_, "class", "drm", name, "device");
    test::writeText(joinPath(dev, "vendor"), std::string(vendor) + "\n");
    test::writeText(joinPath(dev, "device"), device);
    if (*vram) test::writeText(joinPath(dev, "mem_info_vram_total"), vram);
  }
  std::string root_, ids_;
};

// Each name is the vendor line's short or bracketed name followed by the device line's bracketed
// text. card1 has the most memory, 8573157376 bytes, so it is picked and reaches level 3 with 16
// GiB of RAM.
TEST_F(DrmTree, NamesFromThePciDatabase) {
  auto list = drmAdapters(root_, ids_);
  // Only three adapters: card2, which has no PCI ids, and the connector entry are left out.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "Intel UHD Graphics 630");
  EXPECT_EQ(list[0].VRAM, 0u);
  EXPECT_EQ(list[1].Name, "AMD/ATI Radeon RX 6600/6600 XT/6600M");
  EXPECT_EQ(list[1].VRAM, 8573157376u);
  EXPECT_EQ(list[2].Name, "NVIDIA GeForce RTX 3070");
  auto best = pickBestAdapter(list);
  EXPECT_EQ(best.Name, list[1].Name);
  EXPECT_EQ(gfxLevel(best.Name, best.VRAM, 16 * kGiB), 3);
}

// Without the database, card1 takes its name from product_name. The other cards fall back to a
// vendor word plus the lowercase hex ids without "0x", as in "8086:3e92".
TEST_F(DrmTree, WithoutTheDatabaseTheDriverNameOrIds) {
  test::writeText(joinPath(root_, "class", "drm", "card1", "device", "product_name"), "AMD Radeon RX 6600\n");
  auto list = drmAdapters(root_, joinPath(root_, "missing.ids"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "Intel 8086:3e92");
  EXPECT_EQ(list[1].Name, "AMD Radeon RX 6600");
  EXPECT_EQ(list[2].Name, "NVIDIA 10de:2484");
  // A root with no class/drm tree gives an empty list rather than failing.
  EXPECT_TRUE(drmAdapters(joinPath(root_, "nothing"), ids_).empty());
}

// Only the MemTotal line is read, and its kB value is multiplied by 1024: 16318088 kB gives
// 16709722112 bytes. A file without MemTotal, or a missing file, gives 0.
TEST(Meminfo, TotalInBytes) {
  std::string dir = test::scratchDir("meminfo");
  std::string path = joinPath(dir, "meminfo");
  test::writeText(path, "MemTotal:       16318088 kB\nMemFree:         1234 kB\nSwapTotal: 1 kB\n");
  EXPECT_EQ(meminfoTotal(path), 16318088ULL * 1024);
  test::writeText(path, "MemFree: 5 kB\n");
  EXPECT_EQ(meminfoTotal(path), 0u);
  EXPECT_EQ(meminfoTotal(joinPath(dir, "none")), 0u);
}

// Host values vary, so only bounds are checked: RAM above 64 MiB, a level from 1 to 3, and the
// suggested gpu matching bestGPU's name.
TEST(MachineProfile, ThisMachine) {
  // The real probes: memory is always readable here; the suggestion uses the best adapter.
  EXPECT_GT(totalRAM(), 64 * kMiB);
  auto s = suggestGfx();
  EXPECT_GE(s.level, 1);
  EXPECT_LE(s.level, 3);
  EXPECT_EQ(s.gpu, bestGPU().Name);
}

}  // namespace
}  // namespace ostrel
