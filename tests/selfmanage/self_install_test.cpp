#include <gtest/gtest.h>

#include <thread>

#include "base/paths.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/shortcut.h"
#include "test_support.h"
#ifdef _WIN32
#include "sys/registry.h"
#include "sys/uninstall_entry.h"
#endif

namespace ostrel {
namespace {

// A private account: the probe program (standing in for the launcher) is started from a
// "download" folder with the launcher's folders pointed below the scratch folder.
struct Download {
  std::string root, home, exe, out, launcherHome, installed;
  std::map<std::string, std::string> env;

  explicit Download(const std::string& name) {
    root = test::scratchDir(name);
    home = joinPath(root, "home");
    out = joinPath(root, "report.txt");
    exe = joinPath(root, "Downloads", std::string("OstrelLauncher") + kProgramSuffix);
    EXPECT_TRUE(makeDirs(joinPath(home, "Desktop")));
    EXPECT_TRUE(makeDirs(joinPath(root, "run")));
    EXPECT_TRUE(makeDirs(parentDir(exe)));
    test::writeText(exe, test::readText(test::hostPath(SELFINST_PROBE_EXE)));
    ensureExecutable(exe);
    launcherHome = joinPath(root, "lad", "Programs", "Ostrel Launcher");
    installed = joinPath(launcherHome, std::string("OstrelLauncher") + kProgramSuffix);
    env = {{"LOCALAPPDATA", joinPath(root, "lad")},
           {"HOME", home},
           {"XDG_DATA_HOME", joinPath(home, ".local", "share")},
           {"XDG_CONFIG_HOME", joinPath(home, ".config")},
           {"XDG_RUNTIME_DIR", joinPath(root, "run")},
           {"OSTREL_LAUNCHER_PORTABLE", ""},
           {"SELFINST_OUT", out}};
  }

  // Runs the downloaded program; its report once every process it started has written.
  std::pair<int, std::string> run(const std::vector<std::string>& args) { return runFrom(exe, args); }
  std::pair<int, std::string> runFrom(const std::string& program, const std::vector<std::string>& args) {
    (void)removeFile(out);
    auto r = test::runProcess(program, args, env, std::chrono::seconds(120));
    return {r.exitCode, pathExists(out) ? test::readText(out) : ""};
  }

  // The shortcuts as this account sees them.
  ShortcutPaths links() {
    test::ScopedEnv scope({{"HOME", home},
                           {"XDG_DATA_HOME", joinPath(home, ".local", "share")},
                           {"XDG_CONFIG_HOME", joinPath(home, ".config")}});
    return shortcutPaths();
  }
};

TEST(SelfInstall, FirstRunInstallsAndHandsOverWithTheSameArguments) {
  Download d("si-first");
  auto [code, report] = d.run({"--alpha", "two words"});
  EXPECT_EQ(0, code);
  // The copy got the instance although the downloaded program was still running.
  EXPECT_EQ("home --alpha two words\nhanded-over\n", report);
  EXPECT_EQ(test::readText(d.exe), test::readText(d.installed));
  EXPECT_FALSE(pathExists(d.installed + ".tmp"));
  ShortcutPaths links = d.links();
  ASSERT_FALSE(links.desktop.empty());
  EXPECT_TRUE(pathExists(links.desktop));
  EXPECT_TRUE(pathExists(links.menu));
#ifndef _WIN32
  std::string entry = test::readText(links.menu);
  EXPECT_NE(std::string::npos, entry.find("Exec=\"" + d.installed + "\"\n")) << entry;
  EXPECT_NE(std::string::npos, entry.find("Exec=\"" + d.installed + "\" --uninstall\n")) << entry;
  EXPECT_NE(std::string::npos, entry.find("Path=" + d.launcherHome + "\n")) << entry;
#endif

  // A later start of the installed copy finds itself at home and carries on.
  auto [againCode, againReport] = d.runFrom(d.installed, {"x"});
  EXPECT_EQ(0, againCode);
  EXPECT_EQ("home x\n", againReport);

  // The user removed the desktop shortcut; running the download again replaces the program
  // and the menu shortcut but leaves the desktop as the user left it.
  ASSERT_TRUE(removeFile(links.desktop));
  ASSERT_TRUE(removeFile(links.menu));
  test::writeText(d.installed + ".tmp", "stale copy");
  auto [code2, report2] = d.run({});
  EXPECT_EQ(0, code2);
  EXPECT_EQ("home\nhanded-over\n", report2);
  EXPECT_FALSE(pathExists(links.desktop));
  EXPECT_TRUE(pathExists(links.menu));
  EXPECT_FALSE(pathExists(d.installed + ".tmp"));
#ifdef _WIN32
  (void)removeFile(links.desktop);
  (void)removeFile(links.menu);
  (void)reg::deleteKeyTree(reg::Root::CurrentUser, kUninstallKey);
#endif
}

TEST(SelfInstall, RunsInPlaceWhenItMustOrCannotInstall) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string portableEnv;
    bool blockHome;  // a file where the launcher home should be
  };
  const Case cases[] = {
      {"portable argument", {"--PORTABLE"}, "", false},
      {"portable variable", {}, "1", false},
      {"home not creatable", {}, "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download d("si-inplace");
    d.env["OSTREL_LAUNCHER_PORTABLE"] = c.portableEnv;
    if (c.blockHome) test::writeText(d.launcherHome, "in the way");
    auto [code, report] = d.run(c.args);
    EXPECT_EQ(3, code);
    EXPECT_EQ("in-place\n", report);
    EXPECT_FALSE(pathExists(d.installed));
    ShortcutPaths links = d.links();
    EXPECT_FALSE(pathExists(links.menu));
    EXPECT_FALSE(pathExists(links.desktop));
  }
}

}  // namespace
}  // namespace ostrel
