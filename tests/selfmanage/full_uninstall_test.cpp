/*
 * These tests drive uninstallAll end to end on a fake account held under a scratch folder. The
 * Account fixture points LOCALAPPDATA, HOME and the XDG folders there, fills the data folder and
 * optionally installs a game with a state file. It then stores the game folder in the settings and
 * creates the shortcuts and the uninstall entry. ScriptedDialogs supplies the confirm answer and
 * records every text shown, so each test checks both the messages and what is left on disk. The
 * destructor removes the shortcuts and the entry, restores the environment and then reloads the
 * settings.
 */
#include <gtest/gtest.h>

#include <thread>

#include "background.h"
#include "base/paths.h"
#include "installer/installer.h"
#include "localdata/folders.h"
#include "localdata/settings.h"
#include "localdata/texts.h"
#include "scripted_dialogs.h"
#include "selfmanage/full_uninstall.h"
#include "selfmanage/self_install.h"
#include "sys/file.h"
#include "sys/registry.h"
#include "sys/shortcut.h"
#include "sys/uninstall_entry.h"
#include "test_support.h"
#ifdef _WIN32
#include <objbase.h>
#endif

namespace ostrel {
namespace {

// A user account with an installed launcher and game, all below one scratch folder.
struct Account {
  std::string root, game;
  std::unique_ptr<test::ScopedEnv> env;

  // The environment is switched first so that dataDir, the settings and the shortcut paths all
  // resolve below root.
  explicit Account(const std::string& name, bool withGame = true, bool linkData = false) {
#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the launcher's thread has COM for the shortcuts
#endif
    root = test::scratchDir(name);
    std::string home = joinPath(root, "home");
    env = std::make_unique<test::ScopedEnv>(std::initializer_list<std::pair<const std::string, std::string>>{
        {"LOCALAPPDATA", joinPath(root, "lad")},
        {"HOME", home},
        {"XDG_DATA_HOME", joinPath(home, ".local", "share")},
        {"XDG_CONFIG_HOME", joinPath(home, ".config")}});
    EXPECT_TRUE(makeDirs(joinPath(home, "Desktop")));
    if (linkData) {
      EXPECT_TRUE(makeDirs(joinPath(root, "elsewhere")));
      EXPECT_TRUE(makeDirs(parentDir(dataDir())));
      // With linkData, dataDir is itself a link into root/elsewhere. A link that cannot be made
      // sets linkFailed, so the test can skip instead of failing.
      if (!test::makeSymlink(joinPath(root, "elsewhere"), dataDir(), true)) linkFailed = true;
    }
    EXPECT_TRUE(makeDirs(dataDir()));
    test::writeText(joinPath(dataDir(), "launcher.log"), "log");
    test::writeText(joinPath(dataDir(), "media", "bg.webm"), "video");
    // Without a game, game is empty and that empty path is still stored as installDir.
    game = withGame ? joinPath(root, "Games", "Ostrel Pyreclash") : "";
    if (withGame) {
      LocalState s;
      s.version = "1.0";
      s.complete = true;
      s.exe = "Game.exe";
      // The recorded size, 4, matches the four-character content "game" written next.
      s.files["Game.exe"] = FileRec{4, "00", 0};
      test::writeText(joinPath(game, "Game.exe"), "game");
      test::writeText(statePath(game), encodeState(s));
    }
    loadSettings();
    updateSettings([this](Settings& st) { st.installDir = game; });
    createShortcuts(joinPath(root, "prog", "OstrelLauncher"), true);
    registerUninstall(joinPath(root, "prog", "OstrelLauncher"), game, 7);
  }
  ~Account() {
    // Windows keeps these in the test prefix, shared with the tests that follow.
    ShortcutPaths links = shortcutPaths();
    (void)removeFile(links.desktop);
    (void)removeFile(links.menu);
    deleteUninstallEntry();
    // The environment is restored before loadSettings, so the settings are read again from the
    // real environment and no longer point into the scratch account.
    env.reset();
    loadSettings();
  }
  bool linkFailed = false;
};

// On Windows the uninstall registry key is checked; elsewhere the menu shortcut stands in for the
// entry.
bool entryPresent() {
#ifdef _WIN32
  return reg::openKey(reg::Root::CurrentUser, kUninstallKey, reg::kRead).has_value();
#else
  return pathExists(shortcutPaths().menu);
#endif
}

// answer defaults to false, so the only dialog is the confirmation naming the game folder, and
// everything stays.
TEST(FullUninstall, NoChangesNothing) {
  Account a("fu-no");
  test::ScriptedDialogs d;
  uninstallAll("en", d);
  ASSERT_EQ(1u, d.asked.size());
  EXPECT_EQ(fillText(textsFor("en")["uninstall_confirm"], {a.game}), d.asked[0]);
  EXPECT_TRUE(d.infos.empty());
  EXPECT_TRUE(pathExists(joinPath(a.game, "Game.exe")));
  EXPECT_TRUE(pathExists(joinPath(dataDir(), "media", "bg.webm")));
  EXPECT_TRUE(pathExists(shortcutPaths().desktop));
  EXPECT_TRUE(entryPresent());
}

TEST(FullUninstall, YesRemovesGameShortcutsEntryAndDataFolder) {
  Account a("fu-yes");
  // A folder the user linked into the data folder: the link goes, its content stays.
  std::string kept = joinPath(a.root, "kept");
  test::writeText(joinPath(kept, "keep.txt"), "keep");
  // Making the link can fail where symbolic links are not allowed; the kept content is then not
  // checked.
  bool linked = test::makeSymlink(kept, joinPath(dataDir(), "linked"), true).has_value();
  test::ScriptedDialogs d;
  d.answer = true;
  // The German texts check that the language argument selects the done message.
  uninstallAll("de", d);
  EXPECT_TRUE(d.errors.empty());
  ASSERT_EQ(1u, d.infos.size());
  EXPECT_EQ(textsFor("de")["uninstall_done"], d.infos[0]);
  EXPECT_FALSE(pathExists(a.game));
  EXPECT_FALSE(pathExists(shortcutPaths().desktop));
  EXPECT_FALSE(pathExists(shortcutPaths().menu));
  EXPECT_FALSE(entryPresent());
  EXPECT_FALSE(pathExists(dataDir()));
  if (linked) {
    EXPECT_EQ("keep", test::readText(joinPath(kept, "keep.txt")));
  }
}

// With no game folder, the confirmation shows "-" in its place, and the data folder and menu
// shortcut are still removed.
TEST(FullUninstall, WithoutGameFolderShowsDashAndStillCleansUp) {
  Account a("fu-nogame", /*withGame=*/false);
  test::ScriptedDialogs d;
  d.answer = true;
  uninstallAll("en", d);
  ASSERT_EQ(1u, d.asked.size());
  EXPECT_EQ(fillText(textsFor("en")["uninstall_confirm"], {"-"}), d.asked[0]);
  EXPECT_FALSE(pathExists(dataDir()));
  EXPECT_FALSE(pathExists(shortcutPaths().menu));
}

TEST(FullUninstall, GameRunningRemovesNothing) {
  Account a("fu-running");
  std::string marker = joinPath(a.root, "held");
  // A helper program holds Game.exe open and creates the marker once it does; the loop waits up to
  // 200 × 50 ms, about 10 s.
  test::Background holder(test::hostPath(HOLD_FILE_EXE), {joinPath(a.game, "Game.exe"), marker, "30000"});
  for (int i = 0; i < 200 && !pathExists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pathExists(marker));
  test::ScriptedDialogs d;
  d.answer = true;
  uninstallAll("en", d);
  // The holder is stopped only after uninstallAll, so the file stays held for the whole call.
  holder.stop();
  // A running game gives one error and no info, and nothing at all is removed, not even the
  // shortcuts, the entry or the data.
  ASSERT_EQ(1u, d.errors.size());
  EXPECT_EQ(textsFor("en")["err_game_running"], d.errors[0]);
  EXPECT_TRUE(d.infos.empty());
  EXPECT_TRUE(pathExists(joinPath(a.game, "Game.exe")));
  EXPECT_TRUE(pathExists(shortcutPaths().desktop));
  EXPECT_TRUE(pathExists(shortcutPaths().menu));
  EXPECT_TRUE(entryPresent());
  EXPECT_TRUE(pathExists(joinPath(dataDir(), "media", "bg.webm")));
}

TEST(FullUninstall, DataFolderThatIsALinkIsLeftAlone) {
  Account a("fu-datalink", true, /*linkData=*/true);
  if (a.linkFailed) GTEST_SKIP() << "no symbolic links here";
  test::ScriptedDialogs d;
  d.answer = true;
  uninstallAll("en", d);
  EXPECT_EQ(1u, d.infos.size());
  // A data folder that is itself a link is left in place with its target's files intact, while the
  // game is still removed and the done info is shown.
  EXPECT_TRUE(pathExists(dataDir()));
  EXPECT_EQ("video", test::readText(joinPath(a.root, "elsewhere", "media", "bg.webm")));
  EXPECT_FALSE(pathExists(a.game));
}

// Only a path ending in the expected parent and Launcher parts counts as removable, with case
// ignored. A deeper path, a lone Launcher folder, a different parent or an empty path is refused.
TEST(FullUninstall, DataFolderGuard) {
  std::string base = test::scratchDir("fu-guard");
  struct Case {
    std::string path;
    bool removable;
  };
  const Case cases[] = {
      {joinPath(base, "Ostrel", "Launcher"), true},       {joinPath(base, "OSTREL", "launcher"), true},
      {joinPath(base, "Ostrel", "Launcher", "x"), false}, {joinPath(base, "Launcher"), false},
      {joinPath(base, "NotOstrel", "Launcher"), false},   {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(c.removable, dataFolderRemovable(c.path)) << c.path;
}

}  // namespace
}  // namespace ostrel
