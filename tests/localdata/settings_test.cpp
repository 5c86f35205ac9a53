/*
 * Tests the settings store, which keeps a record as indented JSON in settings.json under the
 * LOCALAPPDATA data folder, hands out read-only snapshots of it and saves it after each change.
 * The fixture points LOCALAPPDATA at a scratch folder named after the test and calls loadSettings
 * before each test, so every test starts from the zero record and no file. The tests cover the
 * exact file text, case-insensitive member names, broken and partly mistyped files with their .bad
 * copy, and a leftover .tmp file. They also check snapshots that stay fixed after later changes,
 * concurrent updates and saves, a folder that cannot be written, the atomic writer and the folder
 * paths.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "localdata/atomic_file.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Errors such as a denied permission go into ec and read as absent, so this check never throws.
bool exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(fsPath(p), ec);
}

// Each test gets its own data folder through LOCALAPPDATA and starts from a fresh load.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps each test's folder apart, so no file from an earlier test can be loaded.
    appData_ = test::scratchDir(std::string("settings-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Held in the fixture so the override lasts the whole test; emplace lets it be built once
    // appData_ is known.
    env_.emplace(
        std::initializer_list<std::pair<const std::string, std::string>>{{"LOCALAPPDATA", appData_}});
    // Loading also replaces whatever record an earlier test left in the shared state.
    loadSettings();  // no file yet: the zero record
  }
  // Must agree with settingsPath(), which the Folders test checks against the same three parts.
  std::string file() { return joinPath(appData_, "Ostrel", "Launcher", "settings.json"); }
  void writeSettingsFile(const std::string& text) { test::writeText(file(), text); }

  std::string appData_;
  std::optional<test::ScopedEnv> env_;
};

TEST_F(SettingsTest, FileFormat) {
  Settings fresh;
  fresh.lang = "de";
  // With every other field at its zero value, only install_dir, lang and close_on_play are
  // written; these three appear even when empty or false.
  EXPECT_EQ(encodeSettings(fresh),
            "{\n  \"install_dir\": \"\",\n  \"lang\": \"de\",\n  \"close_on_play\": false\n}");

  Settings s;
  s.installDir = "D:\\Games\\<Ostrel> & co";
  s.lang = "zh-tw";
  s.closeOnPlay = true;
  s.workers = 8;
  s.lastNews = {
      News{"Patch <1.2>", "https://x/n?a=1&b=2", "2025-03-01T09:30:00+07:00", "", "Text", "update"}};
  s.skippedVersion = "9.9";
  s.musicOff = true;
  s.sfxOff = true;
  s.limitMBs = 20;
  // Entries go in with video and youtube first, but the expected text lists music and discord
  // first, so map members are written in key order.
  s.media = {{"video", {"m/v.mp4", "ab", 5}}, {"music", {"m/a.ogg", "cd", 7}}};
  s.social = {{"youtube", "https://y"}, {"discord", "https://d"}};
  s.setupDone = true;
  s.gfx = 3;
  s.fps = 120;
  const char* want = R"({
  "install_dir": "D:\\Games\\\u003cOstrel\u003e \u0026 co",
  "lang": "zh-tw",
  "close_on_play": true,
  "workers": 8,
  "last_news": [
    {
      "title": "Patch \u003c1.2\u003e",
      "link": "https://x/n?a=1\u0026b=2",
      "date": "2025-03-01T09:30:00+07:00",
      "image": "",
      "text": "Text",
      "cat": "update"
    }
  ],
  "skipped_version": "9.9",
  "music_off": true,
  "sfx_off": true,
  "limit_mbs": 20,
  "media": {
    "music": {
      "url": "m/a.ogg",
      "sha256": "cd",
      "size": 7
    },
    "video": {
      "url": "m/v.mp4",
      "sha256": "ab",
      "size": 5
    }
  },
  "social": {
    "discord": "https://d",
    "youtube": "https://y"
  },
  "setup_done": true,
  "gfx": 3,
  "fps": 120
})";
  EXPECT_EQ(encodeSettings(s), want);

  // What is written reads back as the same record.
  writeSettingsFile(want);
  // Reloading swaps the in-memory record for what the file holds, so the comparison checks every
  // field through the decoder.
  loadSettings();
  EXPECT_EQ(*getSettings(), s);
}

TEST_F(SettingsTest, MissingFileGivesZeroValuesAndTheFirstSaveWritesIt) {
  EXPECT_EQ(*getSettings(), Settings{});
  EXPECT_FALSE(exists(file()));
  // updateSettings saves as well as changing the record: the file appears without any call to
  // saveSettings.
  updateSettings([](Settings& s) { s.lang = "fr"; });
  EXPECT_EQ(test::readText(file()),
            "{\n  \"install_dir\": \"\",\n  \"lang\": \"fr\",\n  \"close_on_play\": false\n}");
}

TEST_F(SettingsTest, NamesMatchIgnoringCaseAndAreRewrittenInLowerCase) {
  // The upper-case member name in the file still fills the lang field.
  writeSettingsFile(R"({"LANG": "de"})");
  loadSettings();
  EXPECT_EQ(getSettings()->lang, "de");
  // saveSettings reports success with true; the file it writes names the member in lower case.
  ASSERT_TRUE(saveSettings());
  EXPECT_EQ(test::readText(file()),
            "{\n  \"install_dir\": \"\",\n  \"lang\": \"de\",\n  \"close_on_play\": false\n}");
}

TEST_F(SettingsTest, BrokenFiles) {
  // A syntax error loads nothing; the next save replaces the file whole.
  writeSettingsFile("{");
  loadSettings();
  EXPECT_EQ(*getSettings(), Settings{});
  // gfx is now non-zero, so it is written after the three members that always appear.
  updateSettings([](Settings& s) { s.gfx = 2; });
  EXPECT_EQ(test::readText(file()),
            "{\n  \"install_dir\": \"\",\n  \"lang\": \"\",\n  \"close_on_play\": false,\n  \"gfx\": 2\n}");
  // The file that could not be read is kept beside the new one, once.
  EXPECT_EQ(test::readText(file() + ".bad"), "{");
  // A later save leaves the .bad copy holding the broken text rather than the good file written by
  // the first save.
  updateSettings([](Settings& s) { s.gfx = 3; });
  EXPECT_EQ(test::readText(file() + ".bad"), "{");

  // A wrong type drops that member only; null leaves the zero value.
  writeSettingsFile(
      R"({"lang":"fr","gfx":"high","install_dir":null,"fps":60,"social":{"a":1,"b":"https://b"}})");
  loadSettings();
  auto s = getSettings();
  EXPECT_EQ(s->lang, "fr");
  EXPECT_EQ(s->gfx, 0);
  EXPECT_EQ(s->fps, 60);
  EXPECT_EQ(s->installDir, "");
  // The number under "a" does not cost the string under "b" in the same object.
  EXPECT_EQ(s->social.at("b"), "https://b");
}

// One byte that is not UTF-8 reads as U+FFFD instead of costing the whole file: the
// language repair that follows must not lose the game folder.
TEST_F(SettingsTest, InvalidUtf8ByteKeepsTheRestOfTheFile) {
  // The byte 0xFF can never appear in UTF-8, so the lang value is not valid text as written.
  writeSettingsFile("{\"install_dir\": \"/games/ostrel\", \"lang\": \"d\xff\"}");
  loadSettings();
  EXPECT_EQ(getSettings()->installDir, "/games/ostrel");
  // The bad byte becomes EF BF BD, the UTF-8 form of U+FFFD, and the rest of the string is kept.
  EXPECT_EQ(getSettings()->lang, "d\xEF\xBF\xBD");
  updateSettings([](Settings& s) { s.lang = "en"; });
  loadSettings();
  EXPECT_EQ(getSettings()->installDir, "/games/ostrel");
  // A file that loaded, even with a repaired byte, is not moved aside as .bad.
  EXPECT_FALSE(exists(file() + ".bad"));
}

TEST_F(SettingsTest, SnapshotsNeverChange) {
  updateSettings([](Settings& s) {
    s.social["a"] = "1";
    s.lastNews.push_back(News{"t", "https://l", "", "", "", ""});
  });
  // The snapshot is held across the next update to show that updates build a new record instead of
  // changing this one.
  auto before = getSettings();
  Settings copy = *before;
  updateSettings([](Settings& s) {
    s.social["b"] = "2";
    s.lastNews.clear();
    s.lang = "ko";
  });
  EXPECT_EQ(*before, copy);
  // The second update started from the first one's result, so both social entries are present.
  EXPECT_EQ(getSettings()->social.size(), 2u);
  EXPECT_TRUE(getSettings()->lastNews.empty());
}

TEST_F(SettingsTest, ConcurrentChangesAllReachTheFile) {
  // A file of some size makes overlapping writes of the temporary file likely if saves were
  // not kept apart: a save would then fail its rename or leave an older copy in place.
  updateSettings([](Settings& s) {
    // 3000 entries make each save large enough that unsynchronised writes would overlap.
    for (int i = 0; i < 3000; ++i)
      s.social[strf("link-%04d", i)] = "https://example.invalid/" + std::to_string(i);
  });
  // Eight threads each make 15 changes and 15 direct saves, 120 of each in all.
  constexpr int kThreads = 8, kEach = 15;
  std::atomic<int> failedSaves{0};
  {
    // jthread joins when the vector goes out of scope, so the checks below run only after every
    // thread has finished.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &failedSaves] {
        for (int i = 0; i < kEach; ++i) {
          updateSettings([&](Settings& s) { s.social[strf("t%d-%02d", t, i)] = "x"; });
          // Direct saves run beside the saves that updateSettings makes in other threads, so both
          // paths must be kept apart.
          if (!saveSettings()) ++failedSaves;
        }
      });
  }
  EXPECT_EQ(failedSaves.load(), 0);
  // 3000 entries plus 8 times 15 gives 3120: any lost update would leave fewer.
  EXPECT_EQ(getSettings()->social.size(), size_t{3000 + kThreads * kEach});
  Settings onDisk;
  // Decoding the file straight into a record shows that the last save on disk holds every change.
  ASSERT_TRUE(json::decodeDocument(test::readText(file()), onDisk));
  EXPECT_EQ(onDisk, *getSettings());
  EXPECT_FALSE(exists(file() + ".tmp"));
}

TEST_F(SettingsTest, LeftoverTempFileIsOverwritten) {
  writeSettingsFile(R"({"lang":"ja"})");
  // A partial temporary file from an interrupted save must neither be read nor block the next
  // save.
  test::writeText(file() + ".tmp", "half a sett");
  loadSettings();
  updateSettings([](Settings& s) { s.closeOnPlay = true; });
  // lang comes from the loaded file and close_on_play from the change, so the stale temporary text
  // was not used.
  EXPECT_EQ(test::readText(file()),
            "{\n  \"install_dir\": \"\",\n  \"lang\": \"ja\",\n  \"close_on_play\": true\n}");
  EXPECT_FALSE(exists(file() + ".tmp"));
}

TEST_F(SettingsTest, UnwritableDataFolderKeepsTheChangeInMemory) {
  // A file where the data folder's parent should be makes every save fail.
  std::string blocker = joinPath(appData_, "blocked");
  test::writeText(blocker, "x");
  // This local override replaces the fixture's value of LOCALAPPDATA for the rest of the test.
  test::ScopedEnv env({{"LOCALAPPDATA", blocker}});
  loadSettings();
  // The save inside updateSettings fails, but the change is still applied to the in-memory record.
  updateSettings([](Settings& s) { s.lang = "vi"; });
  EXPECT_EQ(getSettings()->lang, "vi");
  EXPECT_FALSE(saveSettings());
}

TEST(WriteFileAtomic, ReplacesWholeOrReportsTheFailure) {
  std::string dir = test::scratchDir("atomic");
  std::string path = joinPath(dir, "state.json");
  ASSERT_TRUE(writeFileAtomic(path, "old"));
  // The second write replaces the content whole; the shorter old text leaves nothing behind.
  ASSERT_TRUE(writeFileAtomic(path, "new content"));
  EXPECT_EQ(test::readText(path), "new content");
  EXPECT_FALSE(exists(path + ".tmp"));
  // A missing parent folder makes the write fail with false; the writer does not create folders.
  EXPECT_FALSE(writeFileAtomic(joinPath(dir, "missing", "x.json"), "y"));
}

TEST(Folders, FromLocalAppDataWithOrWithoutTrailingSeparator) {
  std::string base = test::scratchDir("folders");
  // The same paths must come out whether or not the value ends in a path separator.
  for (std::string v : {base, base + std::string(1, kPathSep)}) {
    test::ScopedEnv env({{"LOCALAPPDATA", v}});
    EXPECT_EQ(dataDir(), joinPath(base, "Ostrel", "Launcher"));
    EXPECT_EQ(launcherHome(), joinPath(base, "Programs", "Ostrel Launcher"));
    EXPECT_EQ(defaultInstallDir(), joinPath(base, "Programs", "Ostrel Pyreclash"));
    EXPECT_EQ(settingsPath(), joinPath(base, "Ostrel", "Launcher", "settings.json"));
  }
  // With LOCALAPPDATA empty, the paths still end in the expected folders and are absolute,
  // whatever base the code falls back to.
  test::ScopedEnv unset({{"LOCALAPPDATA", ""}});
  EXPECT_TRUE(dataDir().ends_with(joinPath("Ostrel", "Launcher"))) << dataDir();
  EXPECT_TRUE(isAbsPath(dataDir())) << dataDir();
  EXPECT_TRUE(defaultInstallDir().ends_with("Ostrel Pyreclash")) << defaultInstallDir();
}

}  // namespace
}  // namespace ostrel
