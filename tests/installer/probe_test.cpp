/*
 * Checks the filesystem probes on scratch folders: free space measured through missing subfolders,
 * a write probe that leaves no trace, pruning of empty parents below a root, file-only cleanup,
 * and detection of a file held open by another process. That last check starts the hold_file
 * helper in the background and waits for the marker file it writes once the file is open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "background.h"
#include "base/paths.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Polls up to 200 times at 50 ms intervals, so it gives up after about 10 seconds if the path
// never appears.
bool waitFor(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (pathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The path a/b/c does not exist, so the figure must come from the nearest existing folder on the
// same volume. A 64 MiB tolerance absorbs writes by other processes between the two calls.
TEST(Probes, FreeSpaceOfNearestExistingParent) {
  std::string dir = test::scratchDir("free");
  auto here = freeSpace(dir);
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0);
  auto deep = freeSpace(joinPath(dir, "a", "b", "c"));
  ASSERT_TRUE(deep);
  // Same volume: the figures differ only by what other processes wrote meanwhile.
  EXPECT_LT(std::llabs(*deep - *here), 64LL << 20);
#ifdef _WIN32
  // A drive letter that does not exist has no existing parent, so the call fails.
  EXPECT_FALSE(freeSpace("Q:\\no\\such\\drive"));
#endif
}

// Even though A/B/C must be created to test it, canWrite removes every folder it made.
TEST(Probes, CanWriteLeavesNothingBehind) {
  std::string dir = test::scratchDir("canwrite");
  EXPECT_TRUE(canWrite(joinPath(dir, "A", "B", "C")));
  EXPECT_FALSE(pathExists(joinPath(dir, "A")));

  // A probe file left over from before is overwritten and then removed, while the folder itself
  // stays.
  test::writeText(joinPath(dir, ".ostrel-write-test"), "old");
  EXPECT_TRUE(canWrite(dir));
  EXPECT_FALSE(pathExists(joinPath(dir, ".ostrel-write-test")));
  EXPECT_TRUE(pathExists(dir));

  // A folder below a file cannot be created.
  test::writeText(joinPath(dir, "file"), "x");
  EXPECT_FALSE(canWrite(joinPath(dir, "file", "sub")));
}

// The walk goes upward from the given folder, removing each empty one, and stops before the root.
// Here both b and a are removed.
TEST(Probes, RemoveEmptyParentsStopsAtRootLinksAndContent) {
  std::string root = test::scratchDir("parents");
  std::string b = joinPath(root, "a", "b");
  ASSERT_TRUE(makeDirs(b));
  removeEmptyParents(root, b);
  EXPECT_FALSE(pathExists(joinPath(root, "a")));
  EXPECT_TRUE(pathExists(root));

  // A folder that still holds something stays, and so do its parents.
  ASSERT_TRUE(makeDirs(joinPath(root, "x", "y")));
  test::writeText(joinPath(root, "x", "keep.txt"), "k");
  // y is empty and is removed, but x holds keep.txt, so the walk stops at x.
  removeEmptyParents(root, joinPath(root, "x", "y"));
  EXPECT_FALSE(pathExists(joinPath(root, "x", "y")));
  EXPECT_TRUE(pathExists(joinPath(root, "x", "keep.txt")));

  // Outside the root nothing is touched.
  std::string other = test::scratchDir("parents-other");
  ASSERT_TRUE(makeDirs(joinPath(other, "empty")));
  removeEmptyParents(root, joinPath(other, "empty"));
  EXPECT_TRUE(pathExists(joinPath(other, "empty")));

#ifndef _WIN32
  // Nothing behind a link is removed: the empty folder given, the link and the folder it
  // points to all stay.
  std::string target = test::scratchDir("parents-target");
  ASSERT_TRUE(makeDirs(joinPath(target, "inner")));
  ASSERT_TRUE(makeDirs(joinPath(root, "l")));
  std::filesystem::create_directory_symlink(fsPath(target), fsPath(joinPath(root, "l", "link")));
  EXPECT_TRUE(isReparsePoint(joinPath(root, "l", "link")));
  removeEmptyParents(root, joinPath(root, "l", "link", "inner"));
  EXPECT_TRUE(pathExists(joinPath(target, "inner")));
  EXPECT_TRUE(pathExists(joinPath(root, "l", "link")));
  EXPECT_TRUE(pathExists(target));
#endif
  EXPECT_FALSE(isReparsePoint(joinPath(root, "missing")));
}

// Files directly in the folder are deleted whatever their suffix. The subfolder and the file
// inside it are left in place.
TEST(Probes, CleanDirDeletesFilesOnly) {
  std::string dir = test::scratchDir("clean");
  test::writeText(joinPath(dir, "a.part"), "1");
  test::writeText(joinPath(dir, "b.gz.part"), "2");
  test::writeText(joinPath(dir, "sub", "c"), "3");
  cleanDir(dir);
  EXPECT_FALSE(pathExists(joinPath(dir, "a.part")));
  EXPECT_FALSE(pathExists(joinPath(dir, "b.gz.part")));
  EXPECT_TRUE(pathExists(joinPath(dir, "sub", "c")));
}

// A file nobody holds is not in use, and a missing file is not reported as in use.
TEST(Probes, FileInUseByAnotherProcess) {
  std::string dir = test::scratchDir("inuse");
  std::string file = joinPath(dir, "Game.exe"), marker = joinPath(dir, "ready");
  test::writeText(file, "binary");
  EXPECT_FALSE(fileInUse(file));
  EXPECT_FALSE(fileInUse(joinPath(dir, "missing")));
  {
    // The helper would hold the file for 30000 ms, but stop() ends it early. The check on the next
    // line after stop() shows the hold ends with the process.
    test::Background holder(test::hostPath(HOLD_FILE_EXE), {file, marker, "30000"});
    ASSERT_TRUE(waitFor(marker));
    EXPECT_TRUE(fileInUse(file));
    holder.stop();
    EXPECT_FALSE(fileInUse(file));
  }
}

}  // namespace
}  // namespace ostrel
