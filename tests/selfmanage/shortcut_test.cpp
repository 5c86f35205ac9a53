/*
 * Checks the uninstall-side system helpers: deleting the running program after this process ends,
 * removing a folder tree without following links, and writing shortcuts. On Linux the shortcut is
 * a desktop entry whose Exec line must be quoted and whose folders come from the XDG user dirs. On
 * Windows it is a .lnk read back through the shell's own link object, and the uninstall entry is
 * read back from the current user's registry. Each test works in its own scratch folder, except
 * the registry test, which uses the real uninstall key and deletes it at both ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "sys/file.h"
#include "sys/remove_tree.h"
#include "sys/self_delete.h"
#include "sys/shortcut.h"
#include "sys/uninstall_entry.h"
#include "test_support.h"
#ifdef _WIN32
#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>
#include <wrl/client.h>

#include "sys/registry.h"
#include "sys/wide.h"
#endif

namespace ostrel {
namespace {

// At most 600 polls of 100 ms, so a path is given about 60 seconds to disappear.
bool waitGone(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    if (!pathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(SelfDelete, DeletesTheProgramThenAnEmptyHome) {
  std::string root = test::scratchDir("self-delete");
  struct Case {
    std::string home;
    bool leftover;  // a ".old" file keeps the folder
  };
  const Case cases[] = {{joinPath(root, "Ostrel Launcher"), false}, {joinPath(root, "Kept Home"), true}};
  for (auto& c : cases) {
    std::string exe = joinPath(c.home, "OstrelLauncher.exe");
    test::writeText(exe, "program");
    if (c.leftover) test::writeText(exe + ".old", "old");
    // The deletion runs after this process ends, so the call returns at once and the program must
    // still exist right after.
    ASSERT_TRUE(deleteAfterExit(exe, c.home));
    EXPECT_TRUE(pathExists(exe));  // it waits for this process to end first
    // With a leftover ".old" only the program goes and the folder stays; otherwise the whole home
    // folder disappears.
    if (c.leftover) {
      EXPECT_TRUE(waitGone(exe));
      EXPECT_TRUE(pathExists(exe + ".old"));
      EXPECT_TRUE(pathExists(c.home));
    } else {
      EXPECT_TRUE(waitGone(c.home));
    }
  }
}

TEST(RemoveTree, RemovesLinksNeverTheirTargets) {
  std::string root = test::scratchDir("remove-tree");
  std::string tree = joinPath(root, "tree");
  std::string outside = joinPath(root, "outside");
  test::writeText(joinPath(tree, "a", "b", "c.txt"), "c");
  test::writeText(joinPath(tree, "top.txt"), "t");
  test::writeText(joinPath(outside, "keep.txt"), "keep");
  // Where links cannot be made, the test is skipped rather than failed.
  if (!test::makeSymlink(outside, joinPath(tree, "a", "dirlink"), true))
    GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(test::makeSymlink(joinPath(outside, "keep.txt"), joinPath(tree, "filelink"), false));
  removeTree(tree);
  EXPECT_FALSE(pathExists(tree));
  EXPECT_EQ("keep", test::readText(joinPath(outside, "keep.txt")));

  // A link given as the folder itself is not followed.
  ASSERT_TRUE(test::makeSymlink(outside, joinPath(root, "link"), true));
  removeTree(joinPath(root, "link"));
  EXPECT_EQ("keep", test::readText(joinPath(outside, "keep.txt")));
}

#ifndef _WIN32
TEST(DesktopEntry, ExecLineQuotesWhatTheFormatReserves) {
  std::string root = test::scratchDir("desktop-entry");
  struct Case {
    std::string dir;  // below root
    std::string exec;
  };
  // Case two puts a backslash before each of ", $ and `, then doubles that backslash for the
  // desktop-entry string, so the file reads a\\"q\\$b\\`c. In case three one backslash becomes
  // four and % becomes %%.
  const Case cases[] = {
      {"Ostrel Launcher", "\"" + root + "/Ostrel Launcher/L\""},
      {"a\"q$b`c", "\"" + root + "/a\\\\\"q\\\\$b\\\\`c/L\""},
      {"back\\slash 100%", "\"" + root + "/back\\\\\\\\slash 100%%/L\""},
  };
  for (auto& c : cases) {
    std::string target = joinPath(root, c.dir, "L");
    std::string link = joinPath(root, "apps", "x.desktop");
    ASSERT_TRUE(createShortcut(link, target, "", parentDir(target), "Ostrel: Pyreclash"));
    std::string text = test::readText(link);
    EXPECT_NE(std::string::npos, text.find("\nExec=" + c.exec + "\n")) << text;
    // The same quoted Exec with " --uninstall" must appear as the Uninstall action.
    EXPECT_NE(std::string::npos, text.find("\nExec=" + c.exec + " --uninstall\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nActions=Uninstall;\n")) << text;
  }
  // A line break would let a path add lines of its own.
  EXPECT_FALSE(createShortcut(joinPath(root, "y.desktop"), root + "/evil\nExec=rm", "", root, "x"));
  EXPECT_FALSE(pathExists(joinPath(root, "y.desktop")));
}

TEST(DesktopEntry, DesktopFolderFromUserDirs) {
  std::string home = test::scratchDir("user-dirs");
  struct Case {
    std::string line;     // user-dirs.dirs content, empty for none
    std::string makeDir;  // created below home
    std::string want;     // below home; empty: no desktop shortcut
  };
  // A user-dirs.dirs line pointing at the bare home means the desktop is switched off, and a
  // missing Desktop folder also means no desktop shortcut; the menu path below does not depend on
  // either.
  const Case cases[] = {
      {"", "Desktop", "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch", "Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "Desktop", ""},  // the desktop is switched off
      {"", "", ""},                                     // no desktop folder: none is made
  };
  int n = 0;
  for (auto& c : cases) {
    // Each case gets its own numbered home, so folders and config files from earlier cases cannot
    // leak in.
    std::string h = joinPath(home, std::to_string(n++));
    ASSERT_TRUE(makeDirs(h));
    if (!c.makeDir.empty()) {
      ASSERT_TRUE(makeDirs(joinPath(h, c.makeDir)));
    }
    // A comment line comes first, so the reader must skip it to find the XDG_DESKTOP_DIR line.
    if (!c.line.empty()) test::writeText(joinPath(h, ".config", "user-dirs.dirs"), "# x\n" + c.line);
    // Emptying XDG_CONFIG_HOME and XDG_DATA_HOME makes both lookups fall back to paths under this
    // HOME.
    test::ScopedEnv env({{"HOME", h}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}});
    ShortcutPaths p = shortcutPaths();
    EXPECT_EQ(c.want.empty() ? "" : joinPath(h, c.want, "ostrel-pyreclash-launcher.desktop"), p.desktop)
        << c.line;
    EXPECT_EQ(joinPath(h, ".local", "share", "applications", "ostrel-pyreclash-launcher.desktop"), p.menu);
  }
}
#else
TEST(WinShortcut, LinkReadsBackThroughTheShellLinkObject) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string root = test::scratchDir("lnk");
  std::string target = joinPath(root, "Ostrel Launcher", "OstrelLauncher.exe");
  test::writeText(target, "MZ");
  // The test creates none of the link's folders; createShortcut must make "Start Menu/New Folder"
  // itself.
  std::string link = joinPath(root, "Start Menu", "New Folder", "Ostrel Pyreclash.lnk");
  ASSERT_TRUE(createShortcut(link, target, "--x", parentDir(target), "Ostrel: Pyreclash"));

  Microsoft::WRL::ComPtr<IShellLinkW> sl;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(sl.GetAddressOf())));
  Microsoft::WRL::ComPtr<IPersistFile> pf;
  ASSERT_EQ(S_OK, sl.As(&pf));
  ASSERT_EQ(S_OK, pf->Load(widen(link).c_str(), STGM_READ));
  wchar_t buf[MAX_PATH * 2];
  int icon = -1;
  // SLGP_RAWPATH returns the stored path unexpanded; the comparison ignores case.
  ASSERT_EQ(S_OK, sl->GetPath(buf, MAX_PATH * 2, nullptr, SLGP_RAWPATH));
  EXPECT_TRUE(equalFold(target, narrow(buf))) << narrow(buf);
  ASSERT_EQ(S_OK, sl->GetArguments(buf, MAX_PATH * 2));
  EXPECT_EQ("--x", narrow(buf));
  ASSERT_EQ(S_OK, sl->GetWorkingDirectory(buf, MAX_PATH * 2));
  EXPECT_TRUE(equalFold(parentDir(target), narrow(buf))) << narrow(buf);
  // The icon must come from the target program itself at index 0.
  ASSERT_EQ(S_OK, sl->GetIconLocation(buf, MAX_PATH * 2, &icon));
  EXPECT_TRUE(equalFold(target, narrow(buf))) << narrow(buf);
  EXPECT_EQ(0, icon);
  ASSERT_EQ(S_OK, sl->GetDescription(buf, MAX_PATH * 2));
  EXPECT_EQ("Ostrel: Pyreclash", narrow(buf));

  ShortcutPaths p = shortcutPaths();
  EXPECT_TRUE(endsWith(p.desktop, "\\Ostrel Pyreclash.lnk")) << p.desktop;
  EXPECT_TRUE(endsWith(p.menu, "\\Programs\\Ostrel Pyreclash.lnk")) << p.menu;
}

TEST(WinUninstallEntry, ValuesReadBackAndSizeIsKeptWhenZero) {
  (void)reg::deleteKeyTree(reg::Root::CurrentUser, kUninstallKey);
  const std::string exe = "C:\\Users\\P\\AppData\\Local\\Programs\\Ostrel Launcher\\OstrelLauncher.exe";
  registerUninstall(exe, "D:\\Games\\Ostrel Pyreclash", 2);
  // Registering again with size 0 must keep the earlier EstimatedSize of 2, while the other values
  // are rewritten.
  registerUninstall(exe, "D:\\Games\\Ostrel Pyreclash", 0);
  auto key = reg::openKey(reg::Root::CurrentUser, kUninstallKey, reg::kRead);
  ASSERT_TRUE(key);
  const std::pair<const char*, std::string> texts[] = {
      {"DisplayName", "Ostrel: Pyreclash"},
      {"DisplayIcon", exe},
      {"DisplayVersion", "1.0.5"},
      {"Publisher", "Ostrel"},
      {"UninstallString", "\"" + exe + "\" --uninstall"},
      {"InstallLocation", "D:\\Games\\Ostrel Pyreclash"},
  };
  for (auto& [name, want] : texts) EXPECT_EQ(want, reg::readString(*key, name).value_or("<missing>")) << name;
  EXPECT_FALSE(reg::readString(*key, "URLInfoAbout").value_or("").empty());
  // The two link values only need to agree; the different fallbacks make a pair of missing values
  // fail.
  EXPECT_EQ(reg::readString(*key, "URLInfoAbout").value_or("a"),
            reg::readString(*key, "HelpLink").value_or("b"));
  for (const char* name : {"NoModify", "NoRepair"})
    EXPECT_EQ(1u, reg::readInteger(*key, name).value_or(0)) << name;
  EXPECT_EQ(2u, reg::readInteger(*key, "EstimatedSize").value_or(0));  // a zero size keeps it
  // Releases the open handle before the key is deleted, so the final open tests only whether the
  // key still exists.
  key = reg::Key();
  deleteUninstallEntry();
  EXPECT_FALSE(reg::openKey(reg::Root::CurrentUser, kUninstallKey, reg::kRead));
}
#endif

}  // namespace
}  // namespace ostrel
