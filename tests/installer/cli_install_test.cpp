// The install and repair commands of the real launcher binary against nginx.
#include <gtest/gtest.h>

#include <regex>

#include "base/paths.h"
#include "base/text.h"
#include "game_fixture.h"
#include "sys/file.h"
#include "test_support.h"

namespace ostrel {
namespace {

using test::GameFile;

// Each test publishes to its own CDN subfolder and installs under its own scratch folder. Both are
// named after the test, and the game folder is dir_.
class CliInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    cdn_ = test::nginxCdn();
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    sub_ = "cli-install-" + name_;
    root_ = test::scratchDir("cli-install-" + name_);
    dir_ = joinPath(root_, "game");
  }
  test::ProcessResult run(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"--cli"};
    a.insert(a.end(), args.begin(), args.end());
    // sub_ has no trailing slash, so one is added here, and "--cli" is put before every command.
    return test::runProcess(test::launcherExe(), a,
                            {{"LOCALAPPDATA", root_},
                             {"OSTREL_LAUNCHER_CDN", cdn_.base + sub_ + "/"},
                             {"OSTREL_LAUNCHER_CHANNEL", ""}});
  }
  // Same stamp stripping as in the other CLI tests. Lines without "hh:mm:ss " become "UNSTAMPED:"
  // plus the text.
  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    std::regex re(R"(^\d\d:\d\d:\d\d (.*)$)");
    size_t pos = 0;
    while (pos < out.size()) {
      size_t e = out.find('\n', pos);
      if (e == std::string::npos) e = out.size();
      std::string l = out.substr(pos, e - pos);
      std::smatch m;
      v.push_back(std::regex_match(l, m, re) ? m[1].str() : "UNSTAMPED:" + l);
      pos = e + 1;
    }
    return v;
  }
  // Four files: one large noise file, one large repetitive file marked packed by its third field,
  // and two small ones.
  std::vector<GameFile> game() {
    return {{"Game.exe", "MZ game"},
            {"Data/big.pak", test::noise(5 << 20, 2)},
            {"Data/level.dat", std::string(3 << 20, 'l'), true},
            {"Data/small.txt", "small"}};
  }
  test::Cdn cdn_;
  std::string name_, sub_, root_, dir_;
};

TEST_F(CliInstall, InstallPrintsProgressAndDone) {
  auto files = game();
  test::makeRelease("4.2", files, cdn_.root, sub_);
  auto r = run({"install", dir_});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto l = lines(r.out);
  ASSERT_GE(l.size(), 5u) << r.out;
  std::regex progress(
      R"(^(scan|download|finish|done) \d+/\d+ files \d+/\d+ MB speed \d+\.\d MB/s eta -?\d+s$)");
  // The last line is the DONE summary, so only the lines before it must match the progress format.
  for (size_t i = 0; i + 1 < l.size(); ++i) EXPECT_TRUE(std::regex_match(l[i], progress)) << l[i];
  // Before scanning, the totals are zero, and an unknown ETA prints as -1s.
  EXPECT_EQ(l[0], "scan 0/0 files 0/0 MB speed 0.0 MB/s eta -1s");
  EXPECT_EQ(l[1], "download 0/4 files 0/5 MB speed 0.0 MB/s eta -1s");
  EXPECT_TRUE(std::regex_match(l.back(), std::regex(R"(DONE version 4\.2 files 4 fixed 0 in \d+s)")))
      << l.back();
  for (auto& f : files) EXPECT_EQ(test::readText(joinRel(dir_, f.path)), f.content);
  // The command-line log holds the same lines.
  std::string log = test::readText(joinPath(root_, "Ostrel", "Launcher", "cli.log"));
  EXPECT_NE(log.find("DONE version 4.2 files 4 fixed 0"), std::string::npos);
}

TEST_F(CliInstall, RepairFixesDamagedFiles) {
  auto files = game();
  test::makeRelease("4.2", files, cdn_.root, sub_);
  ASSERT_EQ(run({"install", dir_}).exitCode, 0);
  // Same length but different content, and the next file is truncated. Both must be found and
  // rewritten, hence "fixed 2".
  test::writeText(joinRel(dir_, "Data/small.txt"), "SMALL");
  test::writeText(joinRel(dir_, "Data/level.dat"), "short");
  auto r = run({"repair", dir_});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(
      std::regex_match(lines(r.out).back(), std::regex(R"(DONE version 4\.2 files 4 fixed 2 in \d+s)")))
      << r.out;
  for (auto& f : files) EXPECT_EQ(test::readText(joinRel(dir_, f.path)), f.content);
}

TEST_F(CliInstall, StopAfterMBPausesWithExit10AndTheNextRunResumes) {
  auto files = game();
  test::makeRelease("4.2", files, cdn_.root, sub_);
  // A limit of 0 MB pauses the run as soon as the limit is checked. Exit code 10 marks a pause,
  // not an error.
  auto r = run({"install", dir_, "--stop-after-mb", "0"});
  ASSERT_EQ(r.exitCode, 10) << r.out;
  auto l = lines(r.out);
  EXPECT_TRUE(std::regex_match(l.back(), std::regex(R"(PAUSED at \d+ MB after \d+s)"))) << r.out;
  // The line before PAUSED is a progress line in the "paused" phase with zero speed and an unknown
  // ETA.
  EXPECT_TRUE(
      std::regex_match(l[l.size() - 2], std::regex(R"(paused \d+/4 files \d+/5 MB speed 0\.0 MB/s eta -1s)")))
      << r.out;
  // A plain install on the same folder finishes the job and leaves every file intact.
  auto again = run({"install", dir_});
  ASSERT_EQ(again.exitCode, 0) << again.out;
  for (auto& f : files) EXPECT_EQ(test::readText(joinRel(dir_, f.path)), f.content);
}

TEST_F(CliInstall, RunFailureIsExit1WithTheErrorText) {
  auto files = game();
  test::makeRelease("4.2", files, cdn_.root, sub_);
  // A folder below a file cannot be created.
  test::writeText(joinPath(root_, "blocker"), "x");
  std::string bad = joinPath(root_, "blocker", "game");
  auto r = run({"install", bad});
  ASSERT_EQ(r.exitCode, 1) << r.out;
  // The message names the folder that could not be made, followed by the system's reason.
  EXPECT_TRUE(startsWith(lines(r.out).back(), "ERROR cannot create " + bad + ": ")) << r.out;
}

TEST_F(CliInstall, ASecondRunOnTheFolderIsBusyWithExit1) {
  test::makeRelease("4.2", game(), cdn_.root, sub_);
  ASSERT_TRUE(makeDirs(joinPath(dir_, ".ostrel")));
  // Holding this lock file stands in for another launcher working in the same folder.
  auto held = FileLock::tryLock(joinPath(dir_, ".ostrel", "lock"));
  ASSERT_TRUE(held && *held);
  auto r = run({"install", dir_});
  ASSERT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(lines(r.out).back(), "ERROR busy: another launcher is installing or repairing in " + quote(dir_));
  // The busy run must not have written any game file.
  EXPECT_FALSE(pathExists(joinRel(dir_, "Game.exe")));
  // Releasing the lock lets the next run go ahead and succeed.
  held->reset();
  EXPECT_EQ(run({"install", dir_}).exitCode, 0);
}

TEST_F(CliInstall, ArgumentAndManifestErrors) {
  test::makeRelease("4.2", game(), cdn_.root, sub_);
  auto missing = run({"repair"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(lines(missing.out), std::vector<std::string>{"missing dir"});

  // A manifest that no longer matches the channel's digest.
  test::writeText(joinRel(cdn_.root, sub_ + "/manifests/4.2.json"), "{}");
  auto bad = run({"install", dir_});
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_EQ(lines(bad.out),
            std::vector<std::string>{"MANIFEST ERROR manifest checksum does not match the channel"});
}

}  // namespace
}  // namespace ostrel
