/*
 * Tests how the installer's saved state is read, checked and written. loadState gives the fresh
 * state for a missing, broken, linked or oversized file. It drops records and program paths that
 * break the path rules, and keeps the default for any member of the wrong type. decodeState must
 * agree with the tree reader whichever reader it uses. The caching StateEncoder must match
 * encodeState exactly, and a run skips writes whose bytes would not change.
 */
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>

#include "base/paths.h"
#include "crypto/crypto.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "installer/installer.h"
#include "test_support.h"

namespace ostrel {
namespace {

// An empty text writes no file, so "" stands for a folder without a state file.
std::string stateFolder(const std::string& text) {
  std::string dir = test::scratchDir("state");
  if (!text.empty()) test::writeText(statePath(dir), text);
  return dir;
}

// A state the launcher did not write as a plain file, or one far larger than any real state,
// is invalid: never followed, never read whole into memory.
TEST(State, LinkedOrOversizedStateIsInvalid) {
  const std::string good = R"({"version":"1.0","complete":true,"files":{"a.txt":{"s":1,"h":"ab","m":5}}})";
  ASSERT_EQ(loadState(stateFolder(good)).version, "1.0");  // the text itself is a valid state
  // The limit is 64 MiB: padding the valid text with trailing spaces to 64 MiB + 1 bytes is
  // rejected, while exactly 64 MiB still loads.
  EXPECT_EQ(loadState(stateFolder(good + std::string((64 << 20) + 1 - good.size(), ' '))).version, "");
  EXPECT_EQ(loadState(stateFolder(good + std::string((64 << 20) - good.size(), ' '))).version, "1.0");

  std::string dir = stateFolder("");
  std::string outside = joinPath(dir, "outside.json");
  test::writeText(outside, good);
  ASSERT_TRUE(makeDirs(parentDir(statePath(dir))));
  // Making a link can be refused by the platform, so that part of the test is skipped rather than
  // failed.
  auto made = test::makeSymlink(outside, statePath(dir), false);
  if (!made) GTEST_SKIP() << "the link case: " << made.error().message();
  // Confirms the path really is a link before checking that loadState refuses to follow it.
  ASSERT_TRUE(isReparsePoint(statePath(dir)));
  EXPECT_EQ(loadState(dir).version, "");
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
    // The null case builds 130000 nested '[' characters, which must give the fresh state rather
    // than exhaust the reader.
    std::string dir = stateFolder(c.text ? c.text : std::string(130000, '['));
    LocalState s = loadState(dir);
    // Every case gives the same fresh state: schema 1, no files, not complete; an Installer over
    // it reports no version, no partial run, no program and no arguments.
    EXPECT_EQ(s.schema, 1);
    EXPECT_TRUE(s.files.empty());
    EXPECT_FALSE(s.complete);
    Installer inst(dir, nullptr);
    EXPECT_FALSE(inst.installedVersion());
    EXPECT_FALSE(inst.hasPartial());
    EXPECT_EQ(inst.exePath(), "");
    EXPECT_TRUE(inst.args().empty());
  }
}

TEST(State, WrongTypesKeepFreshValuesAndTheRestIsRead) {
  std::string dir = stateFolder(
      R"({"schema":"x","version":"2.0","complete":"yes","pending":"2.1","files":{"a":{"s":1,"h":"ab","m":5}}})");
  LocalState s = loadState(dir);
  // The string schema and the string complete keep their fresh values (1 and false), while the
  // correctly typed members are still read.
  EXPECT_EQ(s.schema, 1);
  EXPECT_EQ(s.version, "2.0");
  EXPECT_FALSE(s.complete);
  EXPECT_EQ(s.pending, "2.1");
  ASSERT_EQ(s.files.count("a"), 1u);
  EXPECT_EQ(s.files["a"].mtimeNs, 5);
  Installer inst(dir, nullptr);
  // A non-empty pending counts as a partial run even though the state is not complete.
  EXPECT_TRUE(inst.hasPartial());
  EXPECT_FALSE(inst.installedVersion());  // not complete
}

TEST(State, CompleteNeedsAVersion) {
  // complete alone is not enough: an empty version gives no installed version.
  EXPECT_FALSE(Installer(stateFolder(R"({"complete":true,"version":""})"), nullptr).installedVersion());
  auto v =
      Installer(stateFolder(R"({"complete":true,"version":"1.2","exe":"bin/Brennic.exe","args":["-x"]})"),
                nullptr)
          .installedVersion();
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "1.2");
}

TEST(State, ExePathJoinsWithNativeSeparators) {
  std::string dir = stateFolder(R"({"exe":"bin/Brennic.exe","args":["-a","b"]})");
  Installer inst(dir, nullptr);
  // The stored program path uses '/'; exePath joins each segment with the platform's separator.
  EXPECT_EQ(inst.exePath(), joinPath(dir, "bin", "Brennic.exe"));
  EXPECT_EQ(inst.args(), (std::vector<std::string>{"-a", "b"}));
}

TEST(State, ProgramPathObeysThePathRules) {
  // Each name breaks a path rule: a parent step, a reserved device name, a tilde form, and JSON
  // escapes that put a NUL and a newline into the name.
  for (const char* exe :
       {"../outside.exe", "bin/CON.exe", "Game/run.exe\\u0000x", "OSTREL~1/x.exe", "a\\nb.exe"}) {
    Installer inst(stateFolder(std::string(R"({"complete":true,"version":"1","exe":")") + exe + "\"}"),
                   nullptr);
    EXPECT_EQ(inst.exePath(), "") << exe;
  }
}

TEST(State, RecordsThatCouldLeaveTheGameFolderAreDropped) {
  // Only ok/file.pak survives; the others use a parent step, an absolute path, a drive, a
  // backslash, the state folder itself, or an empty segment.
  std::string dir = stateFolder(
      R"({"files":{"ok/file.pak":{"s":1},"../outside.txt":{"s":1},"/etc/passwd":{"s":1},"C:/x":{"s":1},)"
      R"("a\\b":{"s":1},".ostrel/state.json":{"s":1},"a//b":{"s":1}}})");
  LocalState s = loadState(dir);
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files.begin()->first, "ok/file.pak");
}

TEST(State, EncodeIsCompactSortedAndRoundTrips) {
  LocalState s;
  s.version = "1.0";
  s.exe = "Game.exe";
  s.pending = "1.1";
  s.files["b<c"] = FileRec{2, "AB", 7};
  s.files["a"] = FileRec{1, "cd", 9};
  std::string text = encodeState(s);
  EXPECT_EQ(text,
            R"({"schema":1,"version":"1.0","build":"","exe":"Game.exe","complete":false,"pending":"1.1",)"
            R"("files":{"a":{"s":1,"h":"cd","m":9},"b\u003cc":{"s":2,"h":"AB","m":7}}})");
  LocalState back;
  // Decoding and encoding again must give the same text byte for byte.
  decodeState(text, back);
  EXPECT_EQ(encodeState(back), text);
}

// The encoder that keeps record texts between saves must give exactly the text of a fresh
// encoding after every kind of change a run makes to the state.
TEST(State, CachingEncoderMatchesFreshEncodingAfterEveryChange) {
  StateEncoder enc;
  LocalState s;
  // The steps are applied one after another to the same state, so each change meets the records
  // the encoder cached from the step before.
  std::vector<std::function<void(LocalState&)>> steps = {
      [](LocalState&) {},
      [](LocalState& st) {
        st.files["m/mid"] = FileRec{5, "aa", 1};
      },
      [](LocalState& st) {
        st.files["a/first"] = FileRec{1, "bb", 2};
      },  // before every cached record
      [](LocalState& st) {
        st.files["z/last"] = FileRec{9, "cc", 3};
      },                                                        // after them
      [](LocalState& st) { st.files["m/mid"].sha256 = "dd"; },  // same path, new digest
      [](LocalState& st) { st.files["m/mid"].mtimeNs = 99; },
      [](LocalState& st) { st.files["m/mid"].size = 6; },
      [](LocalState& st) { st.files.erase("a/first"); },  // dropped in front
      [](LocalState& st) { st.files.erase("z/last"); },   // dropped at the end
      [](LocalState& st) {
        st.complete = true;
        st.pending.clear();
        st.args = {"-x"};
      },
      [](LocalState& st) {  // replaced wholesale
        LocalState other;
        // Two hundred new paths replace every cached record at once.
        for (int i = 0; i < 200; ++i) other.files["d/f" + std::to_string(i)] = FileRec{i, "ee", i};
        st = other;
      },
      [](LocalState& st) { st.files.clear(); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i](s);
    EXPECT_EQ(enc.encode(s), encodeState(s)) << "after step " << i;
  }
}

// The tree-free reader must give exactly what the tree reader gives, or leave the text to it.
TEST(State, StreamingReaderAgreesWithTheTreeReader) {
  LocalState big;
  big.version = "2.0";
  big.build = "b7";
  big.exe = "Bin/Game.exe";
  // The arguments contain UTF-8 and embedded quotes, which must survive both readers unchanged.
  big.args = {"-x", "caf\xC3\xA9 \"q\""};
  big.pending = "2.1";
  for (int i = 0; i < 300; ++i)
    big.files["d" + std::to_string(i % 7) + "/f" + std::to_string(i)] = {
        i * 1000, std::string(64, 'a' + i % 6), i * 7LL};
  const std::string ours = encodeState(big);
  struct Case {
    const char* name;
    std::string text;
    // When false, the streaming reader must decline the text and leave its output untouched, so
    // that decodeState falls back to the tree reader.
    bool streamed;  // the streaming reader takes it (rather than the tree reader)
  };
  const Case cases[] = {
      {"our own encoding", ours, true},
      {"unknown members of every kind",
       R"({"x":{"a":[1,{"b":null}]},"version":"1","y":[[]],"files":{"a":{"s":1,"q":[2],"h":"H","m":3}},"z":1.5})",
       true},
      {"empty object", "{}", true},
      {"empty args replace none", R"({"args":[]})", true},
      {"top-level null keeps the value", R"({"version":null,"schema":3})", true},
      {"huge unsigned is no integer", R"({"schema":18446744073709551615})", false},
      {"null record", R"({"files":{"a":null}})", false},
      {"null in args", R"({"args":["a",null]})", false},
      {"folded key", R"({"VERSION":"9"})", false},
      {"folded record key", R"({"files":{"a":{"S":4}}})", false},
      {"repeated key", R"({"version":"1","version":"2"})", false},
      {"repeated path", R"({"files":{"a":{"s":1},"a":{"m":2}}})", false},
      {"wrong type", R"({"complete":"yes","version":"1"})", false},
      {"number record", R"({"files":{"a":5}})", false},
      {"array files", R"({"files":[]})", false},
      {"not an object", "[1,2]", false},
      {"syntax error", R"({"version":"1",)", false},
      {"invalid text repaired", "{\"version\":\"a\xFF\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalState tree, streamed, mixed;
    decodeStateTree(c.text, tree);
    EXPECT_EQ(decodeStateStreaming(c.text, streamed), c.streamed);
    decodeState(c.text, mixed);
    // Whichever reader decodeState picks, its result must equal the tree reader's.
    EXPECT_EQ(mixed, tree);
    if (c.streamed)
      EXPECT_EQ(streamed, tree);
    else
      EXPECT_EQ(streamed, LocalState{});  // untouched
  }
  LocalState back;
  ASSERT_TRUE(decodeStateStreaming(ours, back));
  EXPECT_EQ(back, big);
}

// The state text of a run that changed nothing is written once per change, not once per save.
TEST(State, ByteIdenticalSavesAreSkippedWithinARun) {
  std::string dir = test::scratchDir("state-writes");
  test::writeText(joinPath(dir, "a.txt"), "hello");
  Manifest m;
  m.schema = 1;
  m.version = "1.0";
  m.exe = "a.txt";
  // The file already on disk matches this entry, so the run finishes without fetching, and an
  // empty Channel is enough.
  m.files = {{"a.txt", 5, sha256Hex("hello"), "o/a", "", 0}};
  Installer inst(dir, nullptr);
  ASSERT_TRUE(inst.run(Context::background(), Channel{}, m, 1, false));
  // After the scan (pending), at completion; the save that ends the run repeats the last.
  EXPECT_EQ(inst.stateWrites(), 2u);
  std::string first = test::readText(statePath(dir));
  ASSERT_TRUE(inst.run(Context::background(), Channel{}, m, 1, false));
  // The count grows across runs on one Installer: the second run writes twice more although its
  // final text equals the first.
  EXPECT_EQ(inst.stateWrites(), 4u);
  EXPECT_EQ(test::readText(statePath(dir)), first);
  // A run starts from what is on disk, whoever wrote it: a changed file is written again.
  test::writeText(statePath(dir), "{}");
  // The replaced text differs from what the run would write, so the run writes the state again and
  // restores the first text.
  ASSERT_TRUE(inst.run(Context::background(), Channel{}, m, 1, false));
  EXPECT_EQ(test::readText(statePath(dir)), first);
}

TEST(State, PauseWithoutRunDoesNothing) {
  int calls = 0;
  Installer inst(test::scratchDir("pause"), [&](Progress) { ++calls; });
  // With no run in progress, pause sends no progress record at all.
  inst.pause();
  EXPECT_EQ(calls, 0);
  Progress p = inst.snapshot();
  EXPECT_EQ(p.phase, "idle");
  EXPECT_EQ(p.eta, -1);
  // The idle snapshot encodes every field in this fixed order with snake_case names, and an eta of
  // -1.
  EXPECT_EQ(encodeProgress(p),
            R"({"phase":"idle","done":0,"total":0,"speed":0,"eta":-1,"files_done":0,"files_total":0,)"
            R"("message":"","error":"","version":"","repair":false,"fixed":0})");
}

}  // namespace
}  // namespace ostrel
