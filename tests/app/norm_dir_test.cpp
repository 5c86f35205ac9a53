/*
 * Tests how normDir cleans a typed install folder and decides whether to accept it. It also tests
 * the goCheckDir and goInstall page functions that build on it. Each test runs in AppFixture's
 * scratch root_. Folders are made there first so that normDir sees real contents.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app_fixture.h"
#include "base/paths.h"

namespace ostrel {
namespace {

using test::AppFixture;

class NormDirTest : public AppFixture {};

// The folder cases on this build's own file system.
TEST_F(NormDirTest, ExistingFoldersAndPlannedOnes) {
  const std::string base = root_;
  auto mk = [](const std::string& p) { std::filesystem::create_directories(fsPath(p)); };
  std::string data = joinPath(base, "Data"), empty = joinPath(base, "Empty"), game = joinPath(base, "Game"),
              named = joinPath(base, "OSTREL pyreclash"), resumed = joinPath(base, "Resumed");
  // A non-empty folder that holds no game gets the game's own folder name appended. Empty folders,
  // folders with the game program, folders already named for the game, folders with saved state,
  // and folders not yet made are all kept as given.
  mk(data);
  test::writeText(joinPath(data, "other.txt"), "x");
  mk(empty);
  test::writeText(joinPath(game, "Brennic.exe"), "x");
  test::writeText(joinPath(named, "notes.txt"), "x");
  // Saved state under ".ostrel" marks a folder as resumed, so normDir keeps it instead of nesting
  // a new folder.
  test::writeText(joinPath(resumed, ".ostrel", "state.json"), "{}");
  // Never created, so this case checks that a path that does not exist yet is still accepted.
  std::string planned = joinPath(base, "Not", "Yet");

  struct Case {
    std::string in, want;
  } cases[] = {
      {data, joinPath(data, "Ostrel Pyreclash")},
      {empty, empty},
      {game, game},
      {named, named},
      {resumed, resumed},
      {planned, planned},
      {"\"" + data + "\"", joinPath(data, "Ostrel Pyreclash")},
      {"  " + empty + kPathSep + kPathSep + "  ", empty},
      {joinPath(data, "..", "Empty"), empty},
  };
  // The last three inputs show that surrounding quotes, outer spaces, trailing separators and ".."
  // parts are removed before the folder is judged.
  for (auto& c : cases) {
    auto [dir, ok] = normDir(c.in);
    EXPECT_TRUE(ok) << c.in;
    EXPECT_EQ(dir, c.want) << c.in;
  }
}

TEST_F(NormDirTest, RootsRelativeNetworkAndSystemFolders) {
  struct Case {
    std::string in, want;
    bool ok;
  };
  std::vector<Case> cases;
  // Only the case list for this build's separator runs. The Windows variables are set first so
  // that the system-folder checks have fixed folders to compare against.
  if (kPathSep == '\\') {
    test::setEnvVar("WINDIR", "C:\\Windows");
    test::setEnvVar("ProgramFiles", "C:\\Program Files");
    test::setEnvVar("ProgramFiles(x86)", "C:\\Program Files (x86)");
    // Relative paths, network shares and paths inside system folders are refused, and the
    // comparison ignores case. "Program Files Extra" is accepted, which shows a match needs a
    // whole folder name, not just a prefix. A quote that follows a leading space is not stripped
    // as a pair, so the path is refused.
    cases = {
        {"\"  Z:\\  \"", "Z:\\Ostrel Pyreclash", true},
        {" \"  Z:\\  \"", "\"  Z:\\", false},
        {"Games\\Ostrel", "Games\\Ostrel", false},
        {"\\\\server\\share\\Games", "\\\\server\\share\\Games", false},
        // The Windows folder exists and is not empty: the game folder would go inside it, refused.
        {"C:\\Windows", "C:\\Windows\\Ostrel Pyreclash", false},
        {"C:\\Windows\\Games", "C:\\Windows\\Games", false},
        {"c:\\program files\\Ostrel", "c:\\program files\\Ostrel", false},
        {"C:\\Program Files (x86)\\Game", "C:\\Program Files (x86)\\Game", false},
        {"C:\\Program Files Extra\\Game", "C:\\Program Files Extra\\Game", true},
        {"", "", false},
    };
  } else {
    // "/etc/../usr/lib/game" is resolved to "/usr/lib/game" before it is checked, and is refused
    // there. "/usrx/game" passes because "/usr" only matches a whole folder name.
    cases = {
        {"\"  /  \"", "/Ostrel Pyreclash", true},
        {" \"  /tmp  \"", "\"  /tmp", false},
        {"Games/Ostrel", "Games/Ostrel", false},
        {"//server/share", "//server/share", false},
        {"/usr", "/usr/Ostrel Pyreclash", false},
        {"/usr/local/games/x", "/usr/local/games/x", false},
        {"/etc/../usr/lib/game", "/usr/lib/game", false},
        {"/usrx/game", "/usrx/game", true},
        {"", "", false},
    };
  }
  for (auto& c : cases) {
    auto [dir, ok] = normDir(c.in);
    EXPECT_EQ(ok, c.ok) << c.in;
    EXPECT_EQ(dir, c.want) << c.in;
  }
}

TEST_F(NormDirTest, CheckDirOfARefusedFolderIsAllZero) {
  App& app = makeApp();
  // A refused folder is echoed back as typed, with zero free and needed space and both flags
  // false.
  auto r = app.call("goCheckDir", "[\"relative\"]");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "{\"dir\":\"relative\",\"free\":0,\"need\":0,\"ok\":false,\"adopt\":false}");
}

TEST_F(NormDirTest, CheckDirOfAWritableFolder) {
  App& app = makeApp();
  std::string game = joinPath(root_, "Game");
  // The game program in the folder makes goCheckDir offer to adopt the existing install.
  test::writeText(joinPath(game, "Brennic.exe"), "x");
  auto r = app.call("goCheckDir", "[" + json::quoteJson(game) + "]");
  ASSERT_TRUE(r);
  auto doc = json::parse(*r);
  ASSERT_TRUE(doc);
  EXPECT_EQ(std::string((*doc)["dir"].GetString()), game);
  EXPECT_TRUE((*doc)["ok"].GetBool());
  EXPECT_TRUE((*doc)["adopt"].GetBool());
  EXPECT_GT((*doc)["free"].GetInt64(), 0);
  EXPECT_EQ((*doc)["need"].GetInt64(), 0);  // no manifest held yet
}

TEST_F(NormDirTest, InstallRefusesBadFoldersAndChangesNothing) {
  App& app = makeApp();
  // A refused folder gets the "bad-dir" reply and leaves the stored install folder and the current
  // installer untouched.
  EXPECT_EQ(*app.call("goInstall", "[\"relative\"]"), "\"bad-dir\"");
  EXPECT_EQ(getSettings()->installDir, "");
  EXPECT_EQ(app.currentInstaller(), nullptr);
}

}  // namespace
}  // namespace ostrel
