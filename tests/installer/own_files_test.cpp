// Hostile entries in the game folder: links, hard links and FIFOs at the launcher's own
// files and folders, linked folders under obsolete files, and a second run on the folder.
#include <filesystem>
#include <atomic>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "installer/errors.h"
#include "run_fixture.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {
namespace {

using test::GameFile;
namespace fs = std::filesystem;

class OwnFilesTest : public test::RunFixture {
 protected:
  // A file outside the game folder that a planted link points at; it must never change.
  std::string outsideFile() {
    std::string p = joinPath(root_, "outside", "precious.txt");
    test::writeText(p, "keep me");
    return p;
  }
  // False (with the reason kept for a skip) where the system cannot make links.
  bool symlinkTo(const std::string& target, const std::string& link, bool dir = false) {
    (void)makeDirs(parentDir(link));
    auto made = test::makeSymlink(target, link, dir);
    if (!made)
      noLinks_ = made.error().message();
    else if (!isReparsePoint(link))
      noLinks_ = "a link made is not seen as one";
    return noLinks_.empty();
  }
  std::string noLinks_;
  void expectPlaced(const std::vector<GameFile>& files) {
    for (auto& f : files) {
      EXPECT_EQ(test::readText(gamePath(f.path)), f.content) << f.path;
      EXPECT_TRUE(plainFile(gamePath(f.path))) << f.path;
    }
  }
};

std::vector<GameFile> smallGame() {
  return {{"Game.exe", "MZ game"},
          {"Data/a.pak", test::noise(300000, 5)},
          {"Data/packed.dat", "packed text", true}};
}

TEST_F(OwnFilesTest, LinksAtPartNewAndStateTempFilesAreReplacedNeverFollowed) {
  auto files = smallGame();
  auto rel = test::makeRelease("1.0", files);
  struct Case {
    const char* name;
    std::function<std::string(const test::Release&)> at;  // where the link is planted
    bool hard;
  } cases[] = {
      {"part file, hard link", [&](const test::Release& r) { return partFor(r.manifest.files[1]); }, true},
      {"part file", [&](const test::Release& r) { return partFor(r.manifest.files[1]); }, false},
      {"unpacked file", [&](const test::Release&) { return gamePath("Data/packed.dat.ostrel-new"); }, false},
      {"state temporary file", [&](const test::Release&) { return statePath(dir_) + ".tmp"; }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(fsPath(root_), ec);
    std::string outside = outsideFile();
    std::string at = c.at(rel);
    if (c.hard) {
      (void)makeDirs(parentDir(at));
      fs::create_hard_link(fsPath(outside), fsPath(at), ec);
      ASSERT_FALSE(ec) << ec.message();
    } else if (!symlinkTo(outside, at)) {
      continue;
    }
    serve(rel);
    auto o = run(rel);
    ASSERT_TRUE(o.status) << o.status.error().message();
    EXPECT_EQ(test::readText(outside), "keep me");
    expectPlaced(files);
    EXPECT_TRUE(plainFile(statePath(dir_)));
    EXPECT_TRUE(loadState(dir_).complete);
  }
  if (!noLinks_.empty()) GTEST_SKIP() << "the link cases: " << noLinks_;
}

TEST_F(OwnFilesTest, LinkedInstallerFoldersBecomeRealFolders) {
  auto files = smallGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  for (const char* which : {".ostrel", ".ostrel/dl"}) {
    SCOPED_TRACE(which);
    std::error_code ec;
    fs::remove_all(fsPath(root_), ec);
    std::string away = joinPath(root_, "elsewhere");
    test::writeText(joinPath(away, "mine.txt"), "mine");
    std::string link = joinRel(dir_, which);
    if (!symlinkTo(away, link, /*dir=*/true)) GTEST_SKIP() << noLinks_;
    auto o = run(rel);
    ASSERT_TRUE(o.status) << o.status.error().message();
    expectPlaced(files);
    EXPECT_FALSE(isReparsePoint(link));
    EXPECT_TRUE(fileInfo(link)->dir);
    // Nothing reached the linked folder, and nothing there was removed.
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(fsPath(away), ec)) left.push_back(pathText(e.path().filename()));
    EXPECT_EQ(left, std::vector<std::string>{"mine.txt"});
    EXPECT_TRUE(loadState(dir_).complete);
  }
}

TEST_F(OwnFilesTest, ObsoleteFileBehindALinkedFolderIsLeftAlone) {
  std::vector<GameFile> v1 = {
      {"Game.exe", "exe"}, {"Movies/intro.bik", "big movie"}, {"Old/gone.txt", "bye"}};
  auto r1 = test::makeRelease("1.0", v1);
  serve(r1);
  ASSERT_TRUE(run(r1).status);
  // The player moved the movies to another drive and left a link in their place.
  std::string moved = joinPath(root_, "other drive", "Movies");
  std::error_code ec;
  fs::create_directories(fsPath(parentDir(moved)), ec);
  fs::rename(fsPath(gamePath("Movies")), fsPath(moved), ec);
  ASSERT_FALSE(ec) << ec.message();
  if (!symlinkTo(moved, gamePath("Movies"), /*dir=*/true)) GTEST_SKIP() << noLinks_;

  std::vector<GameFile> v2 = {{"Game.exe", "exe"}};
  auto r2 = test::makeRelease("2.0", v2);
  serve(r2);
  auto o = run(r2);
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(test::readText(joinPath(moved, "intro.bik")), "big movie");
  EXPECT_TRUE(isReparsePoint(gamePath("Movies")));
  EXPECT_FALSE(pathExists(gamePath("Old")));  // a plain obsolete file still goes
  EXPECT_EQ(state_.files.size(), 1u);
}

TEST_F(OwnFilesTest, ASecondRunOnTheFolderIsBusyAcrossInstances) {
  auto files = smallGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  {
    // Another holder of the folder: a lock taken through its own open of the lock file, as
    // another process would.
    ASSERT_TRUE(makeDirs(joinPath(dir_, ".ostrel")));
    auto held = FileLock::tryLock(joinPath(dir_, ".ostrel", "lock"));
    ASSERT_TRUE(held && *held);
    auto o = run(rel);
    ASSERT_FALSE(o.status);
    EXPECT_TRUE(o.status.error().is(kBusyTag));
    EXPECT_EQ(o.status.error().message(), "busy");
    EXPECT_TRUE(o.changes.empty());
    EXPECT_TRUE(objectRequests().empty());
    EXPECT_FALSE(pathExists(gamePath("Game.exe")));
  }
  // Released with its holder: the next run proceeds, and releases it in turn.
  auto o = run(rel);
  ASSERT_TRUE(o.status) << o.status.error().message();
  expectPlaced(files);
  auto again = FileLock::tryLock(joinPath(dir_, ".ostrel", "lock"));
  EXPECT_TRUE(again && *again);
}

// The part of a resumed download is read (and digested) before its range is asked for,
// never while a response waits: a part found unusable at that read is started over, so
// the one request for it asks for the whole object.
TEST_F(OwnFilesTest, ResumedPartIsReadBeforeTheRangeIsAsked) {
  auto files = smallGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  const ManifestFile& big = rel.manifest.files[1];
  std::string part = partFor(big);
  std::string prefix = rel.objects.at(big.object).substr(0, 100000);
  test::writeText(part, prefix);
  std::string other = joinPath(root_, "other link");
  std::atomic<bool> planted{false};
  auto o = run(rel, false, [&](Installer&, const Progress& p) {
    // After the run listed the part as resumable, and before any download starts.
    if (p.phase == "download" && !planted.exchange(true)) {
      std::error_code ec;
      std::filesystem::create_hard_link(fsPath(part), fsPath(other), ec);
      EXPECT_FALSE(ec) << ec.message();
    }
  });
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(o.phase("download").done, 100000);  // counted as present by the listing
  std::vector<std::string> ranges;
  for (auto& q : objectRequests())
    if (q.path.find(big.object) != std::string::npos) ranges.push_back(q.header("Range"));
  EXPECT_EQ(ranges, std::vector<std::string>{""});
  EXPECT_EQ(test::readText(other), prefix);
  expectPlaced(files);
}

#ifndef _WIN32
// A FIFO blocks whoever opens it until a peer appears: the run must never open one.
TEST_F(OwnFilesTest, FifosAtTheStateAndAPartFileAreNeverOpened) {
  auto files = smallGame();
  auto rel = test::makeRelease("1.0", files);
  serve(rel);
  ASSERT_TRUE(makeDirs(dlDir(dir_)));
  ASSERT_EQ(::mkfifo(statePath(dir_).c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(partFor(rel.manifest.files[1]).c_str(), 0644), 0);
  auto o = run(rel);
  ASSERT_TRUE(o.status) << o.status.error().message();
  expectPlaced(files);
  EXPECT_TRUE(plainFile(statePath(dir_)));
  EXPECT_TRUE(loadState(dir_).complete);
}
#endif

}  // namespace
}  // namespace ostrel
