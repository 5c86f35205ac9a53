#include <gtest/gtest.h>

#include <functional>

#include <filesystem>

#include "base/paths.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "installer/installer.h"
#include "test_support.h"

namespace ostrel {
namespace {

std::string stateFolder(const std::string& text) {
  std::string dir = test::scratchDir("state");
  if (!text.empty()) test::writeText(statePath(dir), text);
  return dir;
}

// A state the launcher did not write as a plain file, or one far larger than any real state,
// is invalid: never followed, never read whole into memory.
TEST(State, LinkedOrOversizedStateIsInvalid) {
  const std::string good = R"({"version":"1.0","complete":true,"files":{"a.txt":{"s":1,"h":"ab","m":5}}})";
  ASSERT_EQ(loadState(stateFolder(good)).Version, "1.0");  // the text itself is a valid state
  EXPECT_EQ(loadState(stateFolder(good + std::string((64 << 20) + 1 - good.size(), ' '))).Version, "");
  EXPECT_EQ(loadState(stateFolder(good + std::string((64 << 20) - good.size(), ' '))).Version, "1.0");

  std::string dir = stateFolder("");
  std::string outside = joinPath(dir, "outside.json");
  test::writeText(outside, good);
  ASSERT_TRUE(makeDirs(parentDir(statePath(dir))));
  auto made = test::makeSymlink(outside, statePath(dir), false);
  if (!made) GTEST_SKIP() << "the link case: " << made.error().message();
  ASSERT_TRUE(isReparsePoint(statePath(dir)));
  EXPECT_EQ(loadState(dir).Version, "");
}

TEST(State, UnreadableOrOddFilesGiveTheFreshState) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"missing", ""},
      {"not json", "{\"version\":"},
      {"not an object", "[1,2]"},
      {"files null", R"({"files":null})"},
      {"deeply nested", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = stateFolder(c.text ? c.text : std::string(130000, '['));
    LocalState s = loadState(dir);
    EXPECT_EQ(s.Schema, 1);
    EXPECT_TRUE(s.Files.empty());
    EXPECT_FALSE(s.Complete);
    Installer inst(dir, nullptr);
    EXPECT_FALSE(inst.InstalledVersion());
    EXPECT_FALSE(inst.HasPartial());
    EXPECT_EQ(inst.ExePath(), "");
    EXPECT_TRUE(inst.Args().empty());
  }
}

TEST(State, WrongTypesKeepFreshValuesAndTheRestIsRead) {
  std::string dir = stateFolder(R"({"schema":"x","version":"2.0","complete":"yes","pending":"2.1","files":{"a":{"s":1,"h":"ab","m":5}}})");
  LocalState s = loadState(dir);
  EXPECT_EQ(s.Schema, 1);
  EXPECT_EQ(s.Version, "2.0");
  EXPECT_FALSE(s.Complete);
  EXPECT_EQ(s.Pending, "2.1");
  ASSERT_EQ(s.Files.count("a"), 1u);
  EXPECT_EQ(s.Files["a"].MTime, 5);
  Installer inst(dir, nullptr);
  EXPECT_TRUE(inst.HasPartial());
  EXPECT_FALSE(inst.InstalledVersion());  // not complete
}

TEST(State, CompleteNeedsAVersion) {
  EXPECT_FALSE(Installer(stateFolder(R"({"complete":true,"version":""})"), nullptr).InstalledVersion());
  auto v = Installer(stateFolder(R"({"complete":true,"version":"1.2","exe":"bin/Brennic.exe","args":["-x"]})"), nullptr)
               .InstalledVersion();
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "1.2");
}

TEST(State, ExePathJoinsWithNativeSeparators) {
  std::string dir = stateFolder(R"({"exe":"bin/Brennic.exe","args":["-a","b"]})");
  Installer inst(dir, nullptr);
  EXPECT_EQ(inst.ExePath(), joinPath(dir, "bin", "Brennic.exe"));
  EXPECT_EQ(inst.Args(), (std::vector<std::string>{"-a", "b"}));
}

TEST(State, ProgramPathObeysThePathRules) {
  for (const char* exe : {"../outside.exe", "bin/CON.exe", "Game/run.exe\\u0000x", "OSTREL~1/x.exe", "a\\nb.exe"}) {
    Installer inst(stateFolder(std::string(R"({"complete":true,"version":"1","exe":")") + exe + "\"}"), nullptr);
    EXPECT_EQ(inst.ExePath(), "") << exe;
  }
}

TEST(State, RecordsThatCouldLeaveTheGameFolderAreDropped) {
  std::string dir = stateFolder(
      R"({"files":{"ok/file.pak":{"s":1},"../outside.txt":{"s":1},"/etc/passwd":{"s":1},"C:/x":{"s":1},)"
      R"("a\\b":{"s":1},".ostrel/state.json":{"s":1},"a//b":{"s":1}}})");
  LocalState s = loadState(dir);
  ASSERT_EQ(s.Files.size(), 1u);
  EXPECT_EQ(s.Files.begin()->first, "ok/file.pak");
}

TEST(State, EncodeIsCompactSortedAndRoundTrips) {
  LocalState s;
  s.Version = "1.0";
  s.Exe = "Game.exe";
  s.Pending = "1.1";
  s.Files["b<c"] = FileRec{2, "AB", 7};
  s.Files["a"] = FileRec{1, "cd", 9};
  std::string text = encodeState(s);
  EXPECT_EQ(text,
            R"({"schema":1,"version":"1.0","build":"","exe":"Game.exe","complete":false,"pending":"1.1",)"
            R"("files":{"a":{"s":1,"h":"cd","m":9},"b\u003cc":{"s":2,"h":"AB","m":7}}})");
  LocalState back;
  decodeState(text, back);
  EXPECT_EQ(encodeState(back), text);
}

// The encoder that keeps record texts between saves must give exactly the text of a fresh
// encoding after every kind of change a run makes to the state.
TEST(State, CachingEncoderMatchesFreshEncodingAfterEveryChange) {
  StateEncoder enc;
  LocalState s;
  std::vector<std::function<void(LocalState&)>> steps = {
      [](LocalState&) {},
      [](LocalState& st) { st.Files["m/mid"] = FileRec{5, "aa", 1}; },
      [](LocalState& st) { st.Files["a/first"] = FileRec{1, "bb", 2}; },   // before every cached record
      [](LocalState& st) { st.Files["z/last"] = FileRec{9, "cc", 3}; },    // after them
      [](LocalState& st) { st.Files["m/mid"].SHA = "dd"; },               // same path, new digest
      [](LocalState& st) { st.Files["m/mid"].MTime = 99; },
      [](LocalState& st) { st.Files["m/mid"].Size = 6; },
      [](LocalState& st) { st.Files.erase("a/first"); },                  // dropped in front
      [](LocalState& st) { st.Files.erase("z/last"); },                   // dropped at the end
      [](LocalState& st) { st.Complete = true; st.Pending.clear(); st.Args = {"-x"}; },
      [](LocalState& st) {                                                // replaced wholesale
        LocalState other;
        for (int i = 0; i < 200; ++i) other.Files["d/f" + std::to_string(i)] = FileRec{i, "ee", i};
        st = other;
      },
      [](LocalState& st) { st.Files.clear(); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i](s);
    EXPECT_EQ(enc.encode(s), encodeState(s)) << "after step " << i;
  }
}

TEST(State, PauseWithoutRunDoesNothing) {
  int calls = 0;
  Installer inst(test::scratchDir("pause"), [&](Progress) { ++calls; });
  inst.Pause();
  EXPECT_EQ(calls, 0);
  Progress p = inst.Snapshot();
  EXPECT_EQ(p.Phase, "idle");
  EXPECT_EQ(p.ETA, -1);
  EXPECT_EQ(encodeProgress(p),
            R"({"phase":"idle","done":0,"total":0,"speed":0,"eta":-1,"files_done":0,"files_total":0,)"
            R"("message":"","error":"","version":"","repair":false,"fixed":0})");
}

}  // namespace
}  // namespace ostrel
