/*
 * These tests cover Installer::uninstall on game folders built by installGame. Only files the
 * state records are deleted, along with the .ostrel folder and any folders left empty, while
 * foreign files stay. Uninstall is refused while the game's executable is held open, and it
 * answers "busy" while another holder has the folder lock or the same installer is mid-run. Links
 * are removed without touching what they point to. After a successful uninstall, the installer's
 * own version, progress and file map are reset.
 */
#include <gtest/gtest.h>

#include <thread>

#include "background.h"
#include "base/paths.h"
#include "installer/errors.h"
#include "installer/installer.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

// A game folder as an install leaves it: the files, and a state that records them.
void installGame(const std::string& dir, const std::vector<std::string>& files, bool complete = true) {
  LocalState s;
  // A paused install has no version and a pending one instead, so installedVersion is empty.
  s.version = complete ? "1.0" : "";
  s.pending = complete ? "" : "1.0";
  s.complete = complete;
  s.exe = "Game.exe";
  for (auto& f : files) {
    test::writeText(joinRel(dir, f), "x" + f);
    // Each file holds "x" plus its path, so the recorded size is the path length plus 1; for
    // "Game.exe" that is 9.
    s.files[f] = FileRec{static_cast<int64_t>(f.size() + 1), "00", 0};
  }
  test::writeText(statePath(dir), encodeState(s));
}

// Polls every 50 ms up to 200 times, about 10 s, before giving up.
bool waitFor(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (pathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The nested paths let the tests see parent folders emptied and then removed.
const std::vector<std::string> kFiles = {"Game.exe", "Data/a/b/deep.bin", "Data/a/side.bin", "Data/top.bin"};

TEST(GameUninstall, RemovesOnlyWhatTheStateRecords) {
  struct Case {
    const char* name;
    std::vector<std::string> foreign;  // files the player or the game made
    bool complete;
    bool folderGone;
  };
  const Case cases[] = {
      {"complete", {}, true, true},
      {"foreign", {"Data/a/screenshot.png", "notes.txt"}, true, false},
      {"paused", {}, false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = joinPath(test::scratchDir("gu"), "Game");
    installGame(dir, kFiles, c.complete);
    for (auto& f : c.foreign) test::writeText(joinRel(dir, f), "mine");
    // A part file in the download folder and a leftover state .tmp must be cleared by the
    // uninstall as well.
    test::writeText(joinPath(dlDir(dir), "a.part"), "half");
    test::writeText(statePath(dir) + ".tmp", "{");
    Installer inst(dir, nullptr);
    // Only a complete install reports a version; the paused case starts without one and is still
    // uninstalled.
    ASSERT_EQ(c.complete, inst.installedVersion().has_value());

    ASSERT_TRUE(inst.uninstall());
    for (auto& f : kFiles) EXPECT_FALSE(pathExists(joinRel(dir, f))) << f;
    for (auto& f : c.foreign) EXPECT_EQ("mine", test::readText(joinRel(dir, f))) << f;
    EXPECT_FALSE(pathExists(joinPath(dir, ".ostrel")));
    // The folder itself goes only when nothing foreign is left in it.
    EXPECT_EQ(!c.folderGone, pathExists(dir));
    if (!c.foreign.empty()) {
      // Data/a/b held only deep.bin, so it goes, while Data/a stays because the screenshot is
      // still in it.
      EXPECT_FALSE(pathExists(joinRel(dir, "Data/a/b")));  // emptied folders go
    }
    EXPECT_FALSE(inst.installedVersion());
    EXPECT_FALSE(inst.hasPartial());
    Progress p = inst.snapshot();
    EXPECT_EQ("idle", p.phase);
    EXPECT_EQ(-1, p.eta);
    EXPECT_TRUE(inst.stateCopy().files.empty());
  }
}

// A folder holding only an empty download folder is removed entirely. A Game.exe that no state
// records is kept, and the call still reports success.
TEST(GameUninstall, FolderWithoutStateLosesOnlyEmptyFolders) {
  std::string dir = joinPath(test::scratchDir("gu-nostate"), "Game");
  ASSERT_TRUE(makeDirs(dlDir(dir)));
  Installer inst(dir, nullptr);
  EXPECT_TRUE(inst.uninstall());
  EXPECT_FALSE(pathExists(dir));

  std::string kept = joinPath(test::scratchDir("gu-nostate"), "Game");
  test::writeText(joinPath(kept, "Game.exe"), "not ours");
  Installer other(kept, nullptr);
  EXPECT_TRUE(other.uninstall());
  EXPECT_EQ("not ours", test::readText(joinPath(kept, "Game.exe")));
}

TEST(GameUninstall, RefusesWhileTheGameRuns) {
  std::string root = test::scratchDir("gu-running");
  std::string dir = joinPath(root, "Game");
  installGame(dir, kFiles);
  std::string marker = joinPath(root, "held");
  test::Background holder(test::hostPath(HOLD_FILE_EXE), {joinPath(dir, "Game.exe"), marker, "30000"});
  ASSERT_TRUE(waitFor(marker));
  Installer inst(dir, nullptr);
  // The error carries kGameRunningTag and the message "game-running", and the files, state and
  // version all stay.
  Status st = inst.uninstall();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(kGameRunningTag));
  EXPECT_EQ("game-running", st.error().message());
  for (auto& f : kFiles) EXPECT_TRUE(pathExists(joinRel(dir, f))) << f;
  EXPECT_TRUE(pathExists(statePath(dir)));
  EXPECT_TRUE(inst.installedVersion());
  holder.stop();
}

TEST(GameUninstall, BusyWhileAnotherHoldsTheFolderOrARunIsActive) {
  std::string dir = joinPath(test::scratchDir("gu-busy"), "Game");
  installGame(dir, kFiles);
  {
    // Another launcher process running on the folder holds this lock.
    auto lock = FileLock::tryLock(joinPath(dir, ".ostrel", "lock"));
    ASSERT_TRUE(lock && *lock);
    Installer inst(dir, nullptr);
    Status st = inst.uninstall();
    ASSERT_FALSE(st);
    EXPECT_EQ("busy", st.error().message());
    for (auto& f : kFiles) EXPECT_TRUE(pathExists(joinRel(dir, f))) << f;
  }

  // An uninstall asked for while this installer runs answers "busy" and deletes nothing.
  std::optional<Status> during;
  // self is filled in after construction because the callback is built before inst exists. The
  // first progress report then calls uninstall from inside run, and during keeps only that first
  // answer.
  Installer* self = nullptr;
  Installer inst(dir, [&](Progress) {
    if (!during) during = self->uninstall();
  });
  self = &inst;
  Manifest m;
  m.version = "1.0";
  (void)inst.run(Context::background(), Channel{}, m, 1, false);
  ASSERT_TRUE(during.has_value());
  ASSERT_FALSE(*during);
  EXPECT_EQ("busy", during->error().message());
}

// Data becomes a folder link and linked.bin and x.part become file links, all pointing outside the
// game folder. The links themselves are removed, and the files they point to keep their content.
TEST(GameUninstall, NeverDeletesThroughALink) {
  std::string root = test::scratchDir("gu-link");
  std::string dir = joinPath(root, "Game");
  std::string outside = joinPath(root, "outside");
  installGame(dir, {"Game.exe", "Data/top.bin"});
  test::writeText(joinPath(outside, "top.bin"), "precious");
  test::writeText(joinPath(outside, "file.bin"), "precious");
  // The recorded "Data" folder is now a link to a folder elsewhere; a recorded file and a part
  // file are links to files elsewhere.
  std::filesystem::remove_all(fsPath(joinPath(dir, "Data")));
  // The test skips where symbolic links cannot be made.
  if (!test::makeSymlink(outside, joinPath(dir, "Data"), true)) GTEST_SKIP() << "no symbolic links here";
  LocalState s = loadState(dir);
  // linked.bin is added to the state so the uninstall treats it as a recorded file.
  s.files["linked.bin"] = FileRec{8, "00", 0};
  test::writeText(statePath(dir), encodeState(s));
  ASSERT_TRUE(test::makeSymlink(joinPath(outside, "file.bin"), joinPath(dir, "linked.bin"), false));
  ASSERT_TRUE(makeDirs(dlDir(dir)));
  ASSERT_TRUE(test::makeSymlink(joinPath(outside, "file.bin"), joinPath(dlDir(dir), "x.part"), false));

  Installer inst(dir, nullptr);
  ASSERT_TRUE(inst.uninstall());
  EXPECT_EQ("precious", test::readText(joinPath(outside, "top.bin")));
  EXPECT_EQ("precious", test::readText(joinPath(outside, "file.bin")));
  EXPECT_FALSE(pathExists(joinPath(dir, "linked.bin")));  // the link itself goes
  EXPECT_FALSE(pathExists(joinPath(dir, "Game.exe")));
}

}  // namespace
}  // namespace ostrel
