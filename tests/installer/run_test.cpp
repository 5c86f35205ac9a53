// Whole runs: fresh install, adoption, update, repair, the scan rule, pause and resume,
// the game running, free space.
#include <thread>

#include "background.h"
#include "base/text.h"
#include "crypto/crypto.h"
#include "installer/errors.h"
#include "run_fixture.h"
#include "sys/file.h"

namespace ostrel {
namespace {

using test::GameFile;

// Each entry targets a case later tests count on: a 3 MiB random file, a 2 MiB text file, a name
// with a space and a plus, two files with the same content, and an empty file, so eight files need
// only six objects fetched.
std::vector<GameFile> sampleGame() {
  return {
      {"Game.exe", "MZ tiny game", false},
      {"Data/big.pak", test::noise(3 << 20, 7), false},
      {"Data/text.dat", std::string(2 << 20, 'a') + "tail", true},
      {"Data/Sub Dir/a b+c.txt", "small one", false},
      {"Data/copy1.bin", "same content", false},
      {"Data/copy2.bin", "same content", false},
      {"Data/empty.txt", "", false},
      {"Brennic_Data/app.info", "Studio\nGame\n", true},
  };
}

class RunTest : public test::RunFixture {};

// Checks the first install end to end, then runs again over the untouched folder and checks that
// nothing is read or fetched.
TEST_F(RunTest, FreshInstallThenAnUnchangedRunReadsNothing) {
  auto files = sampleGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  auto o = run(rel);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(o.phases(), (std::vector<std::string>{"scan", "download", "finish", "done"}));
  for (auto& f : files) EXPECT_EQ(test::readText(gamePath(f.path)), f.content) << f.path;

  // Shared content is fetched once, the empty file not at all.
  auto reqs = objectRequests();
  // Eight files minus the duplicate copy and the empty file leaves six requests, one per fetched
  // object.
  EXPECT_EQ(reqs.size(), files.size() - 2);
  // Nothing was partial, so no request asks to resume from an offset.
  for (auto& q : reqs) EXPECT_EQ(q.header("Range"), "");
  // phase() returns the first record of the phase, so this holds the planned totals before any
  // byte arrived, which is why done is still 0.
  Progress dl = o.phase("download");
  EXPECT_EQ(dl.filesTotal, static_cast<int64_t>(files.size()));
  EXPECT_EQ(dl.done, 0);
  int64_t distinct = 0;
  for (auto& [k, v] : rel.objects) distinct += static_cast<int64_t>(v.size());
  // The planned byte total is the sum of the served objects' lengths, so content shared by two
  // paths counts once.
  EXPECT_EQ(dl.total, distinct);
  EXPECT_EQ(o.last.phase, "done");
  EXPECT_EQ(o.last.done, o.last.total);
  EXPECT_EQ(o.last.filesDone, o.last.filesTotal);
  EXPECT_EQ(o.last.eta, 0);
  EXPECT_EQ(o.last.version, "1.0");

  EXPECT_TRUE(state_.complete);
  EXPECT_EQ(state_.version, "1.0");
  EXPECT_EQ(state_.pending, "");
  EXPECT_EQ(state_.exe, "Game.exe");
  ASSERT_EQ(state_.files.size(), files.size());
  for (auto& m : rel.manifest.files) {
    auto& r = state_.files[m.path];
    EXPECT_EQ(r.sha256, m.sha256);
    // The recorded time must equal the file's current time, because a later plain run trusts a
    // file whose time still matches its record.
    EXPECT_EQ(r.mtimeNs, fileInfo(gamePath(m.path))->mtimeNs);
  }
  LocalState onDisk = loadState(dir_);
  // The saved state must encode to the same text as the copy the run kept in memory.
  EXPECT_EQ(encodeState(onDisk), encodeState(state_));
  // After success no temporary file stays beside a placed file, and the download folder holds no
  // leftover part files.
  EXPECT_FALSE(pathExists(gamePath("Data/text.dat.ostrel-new")));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(fsPath(dlDir(dir_)), ec));

  // Unchanged folder: every file trusted by its record, no request, nothing to fetch.
  auto again = run(rel);
  ASSERT_TRUE(again.status);
  // Both counts staying unchanged show that the second run neither read a file nor fetched an
  // object.
  EXPECT_EQ(objectRequests().size(), reqs.size());
  EXPECT_EQ(again.phase("scan").filesTotal, 0);
  EXPECT_EQ(again.phase("download").total, 0);
  EXPECT_EQ(again.phase("download").filesTotal, 0);
}

// The folder holds every file before the first run and no state exists, so all eight files are
// read and hashed; each matches, so no object is requested.
TEST_F(RunTest, AdoptsAFolderThatAlreadyHoldsTheGame) {
  auto files = sampleGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  test::writeGame(dir_, files);
  auto o = run(rel);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_TRUE(objectRequests().empty());
  EXPECT_EQ(o.phase("scan").filesTotal, static_cast<int64_t>(files.size()));
  Progress dl = o.phase("download");
  // The download phase still reports its full byte total, all of it already done from the adopted
  // files.
  EXPECT_EQ(dl.done, dl.total);
  EXPECT_GT(dl.total, 0);
  EXPECT_EQ(dl.filesDone, dl.filesTotal);
  EXPECT_EQ(dl.filesTotal, static_cast<int64_t>(files.size()));
  EXPECT_EQ(state_.files.size(), files.size());
  EXPECT_TRUE(state_.complete);
}

TEST_F(RunTest, UpdateRemovesObsoleteFilesAndEmptyFoldersButKeepsThePlayers) {
  std::vector<GameFile> v1 = {{"Game.exe", "v1 exe"},
                              {"Data/a.pak", "v1 data"},
                              {"Old/Deep/gone.txt", "bye"},
                              {"Old/also.txt", "bye too"}};
  auto r1 = test::makeRelease("1.0", v1);
  serve(r1);
  ASSERT_TRUE(run(r1).status);
  // These files were written after the first run, so neither the state nor either manifest knows
  // them.
  test::writeText(gamePath("Screenshots/shot.png"), "player's");
  test::writeText(gamePath("Data/mine.cfg"), "player's");

  // Game.exe keeps its content, a.pak changes and New/n.txt is new, so exactly two files must be
  // fetched.
  std::vector<GameFile> v2 = {{"Game.exe", "v1 exe"}, {"Data/a.pak", "v2 data!"}, {"New/n.txt", "new"}};
  auto r2 = test::makeRelease("2.0", v2);
  serve(r2);
  auto o = run(r2);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(o.phase("download").filesTotal, 2);  // an update counts only what it fetches
  // Both files under Old are gone from the new manifest, so Old and its now-empty subfolder Deep
  // are removed entirely.
  EXPECT_FALSE(pathExists(gamePath("Old")));
  EXPECT_TRUE(pathExists(gamePath("Screenshots/shot.png")));
  EXPECT_TRUE(pathExists(gamePath("Data/mine.cfg")));
  EXPECT_EQ(test::readText(gamePath("Data/a.pak")), "v2 data!");
  // Three records remain, one per v2 file; the player's files get no record.
  EXPECT_EQ(state_.files.size(), 3u);
  EXPECT_EQ(state_.version, "2.0");
}

TEST_F(RunTest, RepairFetchesTheDamagedFilesAndTheScanRuleTrustsRecords) {
  auto files = sampleGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  auto first = run(rel);
  ASSERT_TRUE(first.status) << first.status.error().message();
  size_t before = objectRequests().size();

  // Same size, other content, and records that match the new times: only a repair can
  // notice (as after damage that keeps the time, such as a bad sector).
  LocalState st = loadState(dir_);
  // Flipping byte 10 keeps each file's size, and copying the new time into the record makes a
  // plain scan trust the damaged file.
  for (std::string p : {"Data/big.pak", "Data/text.dat"}) {
    std::string bytes = test::readText(gamePath(p));
    bytes[10] ^= 0x55;
    test::writeText(gamePath(p), bytes);
    st.files[p].mtimeNs = fileInfo(gamePath(p))->mtimeNs;
  }
  test::writeText(statePath(dir_), encodeState(st));
  // A changed time alone: the file is read, passes and gets a new record.
  test::writeText(gamePath("Game.exe"), files[0].content);

  // Only Game.exe, whose time changed, is read (scan total 1); its hash matches, so nothing is
  // fetched and only its record's time is updated.
  auto plain = run(rel);
  ASSERT_TRUE(plain.status);
  EXPECT_EQ(plain.phase("scan").filesTotal, 1);
  EXPECT_EQ(objectRequests().size(), before);
  EXPECT_EQ(state_.files["Game.exe"].mtimeNs, fileInfo(gamePath("Game.exe"))->mtimeNs);

  // A repair reads all eight files, finds the two damaged ones and fetches exactly those two
  // objects.
  auto fix = run(rel, /*repair=*/true);
  ASSERT_TRUE(fix.status) << fix.status.error().message();
  EXPECT_EQ(fix.phase("scan").filesTotal, static_cast<int64_t>(files.size()));
  EXPECT_EQ(fix.phase("download").fixed, 2);
  EXPECT_EQ(fix.phase("download").filesTotal, 2);
  EXPECT_EQ(fix.last.phase, "done");
  EXPECT_TRUE(fix.last.repair);
  EXPECT_EQ(fix.last.fixed, 2);
  EXPECT_EQ(objectRequests().size(), before + 2);
  for (auto& f : files) EXPECT_EQ(test::readText(gamePath(f.path)), f.content) << f.path;
}

TEST_F(RunTest, PauseKeepsPartFilesAndTheNextRunResumesThem) {
  std::vector<GameFile> files = {{"Game.exe", "exe"}, {"Data/huge.pak", test::noise(6 << 20, 3)}};
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  std::string huge = rel.objects.at(rel.manifest.files[1].object);
  // Only the large object is slowed, with a 10 ms delay per chunk, so the download is still
  // running when it passes 1 MiB.
  fault([&](const test::FaultRequest& q, int) -> std::optional<test::FaultResponse> {
    if (q.path.find(rel.manifest.files[1].object) == std::string::npos) return std::nullopt;
    auto r = test::fileResponse(q, huge);
    r.chunkDelayMs = 10;
    return r;
  });
  std::atomic<bool> asked{false};
  Status busy = ok();
  auto o = run(rel, false, [&](Installer& inst, const Progress& p) {
    // exchange() lets only the first progress record past 1 MiB act, however many records follow.
    if (p.phase == "download" && p.done > (1 << 20) && !asked.exchange(true)) {
      // A second run started on the installer while it is already running must be refused as busy.
      busy = inst.run(Context::background(), rel.channel, rel.manifest, 4, false);
      // The pause is sent from a detached thread rather than inside the progress callback.
      std::thread([&inst] { inst.pause(); }).detach();
    }
  });
  ASSERT_FALSE(o.status);
  EXPECT_TRUE(o.status.error().is(kPausedTag));
  EXPECT_EQ(o.status.error().message(), "paused");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(), "busy");
  // A pause ends in the "paused" phase with no error text, and the state stays pending for 1.0 and
  // not complete.
  EXPECT_EQ(o.last.phase, "paused");
  EXPECT_EQ(o.last.error, "");
  EXPECT_EQ(state_.pending, "1.0");
  EXPECT_FALSE(state_.complete);
  // A fresh Installer reading only the folder must still see the unfinished run.
  EXPECT_TRUE(Installer(dir_, nullptr).hasPartial());
  auto part = fileInfo(partFor(rel.manifest.files[1]));
  ASSERT_TRUE(part);
  EXPECT_GT(part->size, (1 << 20) - 8);
  // The part file must hold more than the first mebibyte but less than the whole 6 MiB object.
  EXPECT_LT(part->size, 6 << 20);

  // Clearing the fault lets the resumed run get the object served normally.
  fault({});
  auto resumed = run(rel);
  ASSERT_TRUE(resumed.status) << resumed.status.error().message();
  // Example: with a part of 1,500,000 bytes, the download starts at 1,500,003, the 3 bytes of
  // "exe" being counted as done.
  EXPECT_EQ(resumed.phase("download").done, part->size + 3);  // the exe was placed before the pause
  auto reqs = objectRequests();
  // The resumed request asks only for the bytes from the part file's length onward.
  EXPECT_EQ(reqs.back().header("Range"), strf("bytes=%lld-", static_cast<long long>(part->size)));
  EXPECT_EQ(test::readText(gamePath("Data/huge.pak")), files[1].content);
}

// Game.exe is held open by a helper process, so the run must stop with a game-running error before
// it requests anything.
TEST_F(RunTest, GameRunningStopsTheRunAtOnce) {
  std::vector<GameFile> files = {{"Game.exe", "exe v1"}, {"Data/a.pak", "data"}};
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  test::writeText(gamePath("Game.exe"), "old exe");
  std::string marker = joinPath(root_, "held");
  test::Background holder(test::hostPath(HOLD_FILE_EXE), {gamePath("Game.exe"), marker, "30000"});
  // Waits up to 200 × 50 ms = 10 s for the helper to create the marker, which shows the file is
  // held.
  for (int i = 0; i < 200 && !pathExists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto o = run(rel);
  ASSERT_FALSE(o.status);
  EXPECT_TRUE(o.status.error().is(kGameRunningTag));
  EXPECT_EQ(o.last.phase, "error");
  EXPECT_EQ(o.last.error, "game-running");
  EXPECT_TRUE(objectRequests().empty());
}

// The new a.pak is fetched and verified, but it cannot replace the held file, so the run fails and
// keeps the part file.
TEST_F(RunTest, DestinationHeldOpenKeepsTheVerifiedPartForTheNextRun) {
  std::vector<GameFile> v1 = {{"Game.exe", "exe"}, {"Data/a.pak", "v1 data"}};
  auto r1 = test::makeRelease("1.0", v1);
  serve(r1);
  ASSERT_TRUE(run(r1).status);
  std::vector<GameFile> v2 = {{"Game.exe", "exe"}, {"Data/a.pak", "v2 data"}};
  auto r2 = test::makeRelease("2.0", v2);
  serve(r2);
  size_t before = objectRequests().size();
  {
    std::string marker = joinPath(root_, "held");
    test::Background holder(test::hostPath(HOLD_FILE_EXE), {gamePath("Data/a.pak"), marker, "30000"});
    for (int i = 0; i < 200 && !pathExists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto o = run(r2);
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().message(), "game-running");
    EXPECT_EQ(o.last.error, "game-running");
    // Exactly one request is made for the changed object before the run fails.
    EXPECT_EQ(objectRequests().size(), before + 1);
    EXPECT_TRUE(pathExists(partFor(r2.manifest.files[1])));
  }
  auto o = run(r2);
  ASSERT_TRUE(o.status) << o.status.error().message();
  // No new request: the verified part file is placed directly.
  EXPECT_EQ(objectRequests().size(), before + 1);  // placed from the part file
  EXPECT_EQ(test::readText(gamePath("Data/a.pak")), "v2 data");
}

// The file is declared so large that the space check refuses the run before any request or state
// change.
TEST_F(RunTest, TooLittleFreeSpaceNamesNeedAndFree) {
  std::vector<GameFile> files = {{"Game.exe", "exe"}};
  auto rel = test::makeRelease("1.0", files);
  // The object is never served; the check uses only the declared size.
  rel.manifest.files[0].size = 1LL << 50;  // more than any test disk holds
  auto o = run(rel);
  ASSERT_FALSE(o.status);
  EXPECT_TRUE(o.status.error().is(kNoSpaceTag));
  // free starts at -1, so EXPECT_GE below fails unless sscanf actually parsed a value.
  long long need = 0, free = -1;
  ASSERT_EQ(std::sscanf(o.last.error.c_str(), "no-space:%lld:%lld", &need, &free), 2) << o.last.error;
  // The need is twice the declared size plus 256 MiB: 2^51 + 268435456 for a 2^50 file.
  EXPECT_EQ(need, (1LL << 50) * 2 + 268435456LL);
  EXPECT_GE(free, 0);
  EXPECT_EQ(o.status.error().message(), o.last.error);
  EXPECT_TRUE(objectRequests().empty());
  EXPECT_EQ(loadState(dir_).pending, "");  // refused before the state was touched
}

}  // namespace
}  // namespace ostrel
