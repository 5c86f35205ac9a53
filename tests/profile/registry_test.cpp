/*
 * These tests cover the registry wrapper. collectNames must keep the names it read before an
 * enumeration stops. On Windows, values and keys are written, read, listed and deleted under a key
 * of this run, and registryAdapters reads adapter sub-keys laid out like a display class key.
 * Elsewhere, the calls must fail with errUnsupported. The RegistryTest fixture builds its key from
 * the process id and test name so concurrent runs do not collide, and TearDown removes that key
 * and then the shared parent once it is empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "profile/adapters.h"
#include "sys/registry.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ostrel {
namespace {

// The platform's process id, cast to int so it fits strf's %d.
int pid() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(getpid());
#endif
}

// A listing that breaks off part-way keeps what it read (graphics adapters, intro flags).
TEST(RegistryList, AFailurePartWayKeepsTheNamesRead) {
  std::vector<std::string> names = {"0000", "0001", "0002"};
  // failAt builds a callback that gives names[i] for indexes below at and nullopt from there on,
  // or past the end of names.
  auto failAt = [&](uint32_t at) {
    return reg::collectNames([&](uint32_t i) -> std::optional<std::string> {
      if (i >= at || i >= names.size()) return std::nullopt;
      return names[i];
    });
  };
  // A stop at index 2 keeps the first two names, a stop at 0 keeps none, and a limit of 9 runs
  // past the three names and keeps them all.
  EXPECT_EQ(failAt(2), (std::vector<std::string>{"0000", "0001"}));
  EXPECT_EQ(failAt(0), std::vector<std::string>{});
  EXPECT_EQ(failAt(9), names);
}

#ifdef _WIN32

// A key of this test run only, removed again at the end.
class RegistryTest : public ::testing::Test {
 protected:
  // path_ and cleanup_ start equal. A test may point path_ deeper, while cleanup_ stays at the
  // run's own key for TearDown.
  void SetUp() override { path_ = cleanup_ = strf("Software\\OstrelLauncherTest\\run-%d-%s", pid(), name()); }
  void TearDown() override {
    (void)reg::deleteKeyTree(root_, cleanup_);
    // The shared parent goes too once no other run uses it.
    if (auto parent = reg::openKey(root_, kParent, reg::kRead)) {
      auto subs = reg::subKeyNames(*parent);
      // The parent is deleted only when it has no sub-keys, so another run's key beneath it
      // survives; if listing fails, the parent is kept.
      if (subs && subs->empty()) (void)reg::deleteKeyTree(root_, kParent);
    }
  }
  static constexpr const char* kParent = "Software\\OstrelLauncherTest";
  static const char* name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  // Tests may change root_, and TearDown deletes from whatever root_ holds at the end.
  reg::Root root_ = reg::Root::CurrentUser;
  std::string path_, cleanup_;
};

TEST_F(RegistryTest, ValuesKeysAndEnumeration) {
  // Creating Sub\Deeper also creates Sub, which later turns out to be top's only sub-key.
  auto key = reg::createKey(root_, path_ + "\\Sub\\Deeper", reg::kRead | reg::kWrite);
  ASSERT_TRUE(key) << key.error().message();
  auto top = reg::openKey(root_, path_, reg::kRead | reg::kWrite);
  ASSERT_TRUE(top) << top.error().message();

  // The non-ASCII character checks that the text survives a write and read unchanged.
  ASSERT_TRUE(reg::writeString(*top, "Name", "Ostrel ▲ Pyreclash"));
  ASSERT_TRUE(reg::writeDword(*top, "Small", 0xDEADBEEF));
  // 6 * 2^32 needs more than 32 bits, so readInteger must return the full QWORD; the same call
  // also reads the DWORD.
  ASSERT_TRUE(reg::writeQword(*top, "Big", 0x100000000ULL * 6));
  // Built with an explicit length so the embedded zero byte is stored and compared rather than
  // ending the string.
  ASSERT_TRUE(reg::writeBinary(*top, "Raw", std::string("\x01\x02\x00\x04", 4)));

  EXPECT_EQ(*reg::readString(*top, "Name"), "Ostrel ▲ Pyreclash");
  EXPECT_EQ(*reg::readInteger(*top, "Small"), 0xDEADBEEFu);
  EXPECT_EQ(*reg::readInteger(*top, "Big"), 0x100000000ULL * 6);
  auto raw = reg::readValue(*top, "Raw");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->kind, reg::ValueKind::Binary);
  EXPECT_EQ(raw->bytes, std::string("\x01\x02\x00\x04", 4));
  // A read of the wrong kind fails instead of converting the value.
  EXPECT_FALSE(reg::readString(*top, "Small"));  // wrong kind
  EXPECT_FALSE(reg::readInteger(*top, "Name"));

  auto values = reg::valueNames(*top);
  ASSERT_TRUE(values);
  // The four values are Name, Small, Big and Raw.
  EXPECT_EQ(values->size(), 4u);
  auto subs = reg::subKeyNames(*top);
  ASSERT_TRUE(subs);
  EXPECT_EQ(*subs, std::vector<std::string>{"Sub"});

  ASSERT_TRUE(reg::deleteValue(*top, "Small"));
  auto gone = reg::readValue(*top, "Small");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(reg::errNotFound)) << gone.error().message();
  // Deleting a value that is already gone fails with errNotFound instead of succeeding.
  auto again = reg::deleteValue(*top, "Small");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(reg::errNotFound));

  // openKey also accepts an open key as its base, with a relative path.
  auto child = reg::openKey(*top, "Sub\\Deeper", reg::kQueryValue);
  EXPECT_TRUE(child) << child.error().message();
  // deleteKeyTree removes Sub together with Deeper below it.
  ASSERT_TRUE(reg::deleteKeyTree(root_, path_ + "\\Sub"));
  auto missing = reg::openKey(root_, path_ + "\\Sub", reg::kQueryValue);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(reg::errNotFound)) << missing.error().message();
}

// Adapter sub-keys written the way display drivers write them, under HKLM as the class key is.
TEST_F(RegistryTest, AdaptersOfAClassKey) {
  // root_ is switched before any write, so TearDown also cleans up under LocalMachine.
  root_ = reg::Root::LocalMachine;
  path_ = cleanup_ + strf("\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}");
  // add opens each sub-key for writing and writes DriverDesc only when a name is given. It returns
  // the open key by move so the caller can add memory values.
  auto add = [&](const char* sub, const char* desc) {
    auto k = reg::createKey(root_, path_ + "\\" + sub, reg::kWrite);
    EXPECT_TRUE(k) << k.error().message();
    if (desc) {
      EXPECT_TRUE(reg::writeString(*k, "DriverDesc", desc));
    }
    return std::move(*k);
  };
  {
    auto k = add("0000", "Intel(R) UHD Graphics 620");
    ASSERT_TRUE(
        reg::writeBinary(k, "HardwareInformation.MemorySize", std::string("\x00\x00\x00\x08\xff", 5)));
  }
  {
    auto k = add("0001", "NVIDIA GeForce RTX 3050 Laptop GPU");
    ASSERT_TRUE(reg::writeQword(k, "HardwareInformation.qwMemorySize", 4 * kGiB));
    // With both values present, the adapter reads 4 GiB from the QWORD and ignores the DWORD of 1.
    ASSERT_TRUE(reg::writeDword(k, "HardwareInformation.MemorySize", 1));  // the 64-bit value wins
  }
  {
    auto k = add("0002", nullptr);  // no name: never chosen
    ASSERT_TRUE(reg::writeQword(k, "HardwareInformation.qwMemorySize", 16 * kGiB));
  }
  {
    // A two-byte MemorySize is too short to read, so this adapter's VRAM is 0.
    auto k = add("0003", "Old Adapter");
    ASSERT_TRUE(
        reg::writeBinary(k, "HardwareInformation.MemorySize", std::string("\x01\x02", 2)));  // too short
  }
  {
    auto k = add("0004", "Dword Adapter");
    // A DWORD MemorySize is read directly: 0x40000000 bytes is 1 GiB.
    ASSERT_TRUE(reg::writeDword(k, "HardwareInformation.MemorySize", 0x40000000));
  }
  auto list = registryAdapters(root_, path_);
  // All five sub-keys are listed, in sub-key order, including the one without a name.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].VRAM, 0x08000000u);  // little-endian first four bytes: 128 MiB
  EXPECT_EQ(list[1].VRAM, 4 * kGiB);
  EXPECT_EQ(list[2].Name, "");
  EXPECT_EQ(list[3].VRAM, 0u);
  EXPECT_EQ(list[4].VRAM, kGiB);
  // The unnamed 16 GiB entry is skipped, so the 4 GiB adapter wins and reaches level 3 with 16 GiB
  // of RAM.
  auto best = pickBestAdapter(list);
  EXPECT_EQ(best.Name, "NVIDIA GeForce RTX 3050 Laptop GPU");
  EXPECT_EQ(gfxLevel(best.Name, best.VRAM, 16 * kGiB), 3);

  // A class key that does not exist gives an empty list.
  EXPECT_TRUE(registryAdapters(root_, path_ + "\\missing").empty());
}

#else

// Off Windows, opening and creating fail with errUnsupported, deleting fails and registryAdapters
// returns nothing.
TEST(Registry, ReportsUnsupported) {
  auto k = reg::openKey(reg::Root::CurrentUser, "Software", reg::kRead);
  ASSERT_FALSE(k);
  EXPECT_TRUE(k.error().is(reg::errUnsupported));
  auto c = reg::createKey(reg::Root::CurrentUser, strf("Software\\T%d", pid()), reg::kWrite);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().is(reg::errUnsupported));
  EXPECT_FALSE(reg::deleteKeyTree(reg::Root::CurrentUser, "Software\\T"));
  EXPECT_TRUE(registryAdapters(reg::Root::LocalMachine, kDisplayClassKey).empty());
}

#endif

}  // namespace
}  // namespace ostrel
