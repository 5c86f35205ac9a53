#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app_fixture.h"
#include "base/json.h"
#include "base/paths.h"
#include "build_config.h"
#include "crypto/crypto.h"
#include "media/media_cache.h"
#include "installer/installer.h"
#include "localdata/folders.h"
#include "sys/file.h"

namespace ostrel {
namespace {

using test::AppFixture;
using Clock = std::chrono::steady_clock;

std::vector<std::string> keysOf(const std::string& jsonText) {
  // A parse failure fails the calling test through EXPECT_TRUE, and the function then returns no
  // keys.
  auto doc = json::parse(jsonText);
  EXPECT_TRUE(doc.has_value());
  std::vector<std::string> keys;
  if (!doc || !doc->IsObject()) return keys;
  // Members are read in document order, so the comparison below also checks the order of the keys.
  for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
  return keys;
}

TEST(UIStateRules, RamRoundsToNearestGiB) {
  const uint64_t gib = 1ULL << 30;
  // 15.5 GiB rounds up to 16, while one byte less rounds down to 15, so exactly half a GiB rounds
  // up.
  EXPECT_EQ(ramGB(15 * gib + gib / 2), 16);
  EXPECT_EQ(ramGB(15 * gib + gib / 2 - 1), 15);
  EXPECT_EQ(ramGB(0), 0);
}

TEST(UIStateRules, RtxNeedsBothWordsInAnyCase) {
  EXPECT_TRUE(isRTX("NVIDIA GeForce RTX 4070"));
  EXPECT_TRUE(isRTX("nvidia geforce rtx 2060"));
  EXPECT_FALSE(isRTX("NVIDIA GeForce GTX 1080"));
  // A name with RTX but without NVIDIA is rejected, so both words are required.
  EXPECT_FALSE(isRTX("Radeon RTX imitation"));
  EXPECT_FALSE(isRTX(""));
}

TEST(UIStateRules, NoticeFallsBackToEnglish) {
  Channel ch;
  ch.notice = {{"en", "maintenance at noon"}, {"vi", ""}, {"de", "Wartung"}};
  EXPECT_EQ(noticeFor(ch, "de"), "Wartung");
  // An empty entry counts as missing, and both fall back to "en". With no "en" entry, the result
  // is "".
  EXPECT_EQ(noticeFor(ch, "vi"), "maintenance at noon");  // empty entry
  EXPECT_EQ(noticeFor(ch, "ja"), "maintenance at noon");  // missing entry
  ch.notice = {{"de", "Wartung"}};
  EXPECT_EQ(noticeFor(ch, "ja"), "");
}

TEST(UIStateRules, SizesCountPackedObjects) {
  Manifest m;
  m.files = {{"a", 100, "", "o1", "gz", 40}, {"b", 50, "", "o2", "", 0}};
  auto [dl, full] = manifestSizes(m);
  // The packed file counts its packed 40 bytes instead of its 100; the unpacked file counts its 50
  // bytes. 40 + 50 = 90.
  EXPECT_EQ(dl, 90);
  // The full size adds the unpacked sizes: 100 + 50 = 150.
  EXPECT_EQ(full, 150);
}

TEST(UIStateRules, KeysInPageOrderAndErrorLeftOutWhenEmpty) {
  UIState s;
  auto keys = keysOf(encodeUIState(s));
  std::vector<std::string> want = {"launcher_version",
                                   "lang",
                                   "install_dir",
                                   "default_dir",
                                   "installed",
                                   "latest",
                                   "online",
                                   "checking",
                                   "dl_total",
                                   "full_size",
                                   "partial",
                                   "busy",
                                   "game_running",
                                   "self_pct",
                                   "close_on_play",
                                   "music_off",
                                   "sfx_off",
                                   "limit_mbs",
                                   "setup_done",
                                   "gfx",
                                   "fps",
                                   "gfx_suggest",
                                   "gpu",
                                   "lang_suggest",
                                   "rtx",
                                   "ram_gb",
                                   "gfx_pics",
                                   "notice",
                                   "maint",
                                   "progress"};
  EXPECT_EQ(keys, want);
  s.channelError = "HTTP 503: service unavailable";
  keys = keysOf(encodeUIState(s));
  ASSERT_GT(keys.size(), 8u);
  // channel_error appears only when it is non-empty, and it goes right after "checking", at index
  // 8, where dl_total sat before.
  EXPECT_EQ(keys[8], "channel_error");
}

TEST(WindowSize, ScalesAndFits) {
  struct Case {
    int dpi, sw, sh, w, h;
  } cases[] = {
      {96, 1920, 1080, 1190, 730}, {144, 1920, 1080, 1584, 972}, {96, 1280, 720, 1056, 648},
      {96, 1366, 768, 1126, 691},  {96, 1280, 1024, 1177, 722},
  };
  for (auto& c : cases) {
    auto [w, h] = windowSize(c.dpi, c.sw, c.sh);
    EXPECT_EQ(w, c.w) << c.dpi << " " << c.sw << "x" << c.sh;
    EXPECT_EQ(h, c.h) << c.dpi << " " << c.sw << "x" << c.sh;
  }
}

TEST(GameArgs, PerLanguageLevelAndFrameRate) {
  struct Case {
    bool setup;
    std::string lang;
    int gfx, fps;
    std::vector<std::string> want;
  } cases[] = {
      {false, "de", 3, 120, {}},
      {true, "pt", 0, 0, {"-qivLang", "pt-br"}},
      {true, "zh-tw", 1, 120, {"-qivLang", "zh-tw", "-qivGfx", "1", "-qivFps", "30"}},
      {true, "en", 2, 45, {"-qivLang", "en", "-qivGfx", "2", "-qivFps", "60"}},
      {true, "en", 2, 30, {"-qivLang", "en", "-qivGfx", "2", "-qivFps", "30"}},
      {true, "en", 3, 30, {"-qivLang", "en", "-qivGfx", "3", "-qivFps", "60"}},
      {true, "ja", 3, 120, {"-qivLang", "ja", "-qivGfx", "3", "-qivFps", "120"}},
      {true, "en", 7, 60, {"-qivLang", "en"}},
  };
  for (auto& c : cases) {
    Settings s;
    s.setupDone = c.setup;
    s.lang = c.lang;
    s.gfx = c.gfx;
    s.fps = c.fps;
    EXPECT_EQ(gameArgs(s), c.want) << c.lang << " " << c.gfx << " " << c.fps;
  }
}

class AppTest : public AppFixture {};

TEST_F(AppTest, SnapshotWithoutFolderShowsDefaultsAndIdleProgress) {
  App& app = makeApp();
  UIState s = app.state();
  EXPECT_EQ(s.launcherVersion, "1.0.5");
  EXPECT_EQ(s.installDir, defaultInstallDir());
  EXPECT_EQ(s.defaultDir, defaultInstallDir());
  EXPECT_EQ(s.installed, "");
  EXPECT_FALSE(s.online);
  // -1 marks "no value", both for the self-update percentage and for the time left.
  EXPECT_EQ(s.selfPct, -1);
  EXPECT_EQ(s.prog.phase, "idle");
  EXPECT_EQ(s.prog.eta, -1);
  // rtx and the suggested level of 2 both come from the GPU suggestion set in the fixture.
  EXPECT_TRUE(s.rtx);
  EXPECT_EQ(s.gfxSuggest, 2);
  // The 21 characters compared are exactly the length of "qivcontent/gfx100_v1/".
  EXPECT_EQ(s.gfxPics.substr(s.gfxPics.size() - 21), "qivcontent/gfx100_v1/");
  app.push();
  std::string js = host_.lastState();
  EXPECT_EQ(js.find("channel_error"), std::string::npos);
  EXPECT_NE(js.find("\"phase\":\"idle\""), std::string::npos);
}

TEST_F(AppTest, ProgressThrottlePerPhase) {
  Clock::time_point t0 = Clock::now();
  Clock::time_point t = t0;
  AppTuning tuning;
  tuning.now = [&t] { return t; };
  App& app = makeApp(tuning);
  const std::string state = "window.onState&&window.onState(";
  const std::string prog = "window.onProgress&&window.onProgress(";
  Progress p;
  p.phase = "download";
  // The injected clock lets the test step time by hand instead of sleeping.
  app.onProgress(p);  // a new phase: full push
  EXPECT_EQ(host_.countScripts(state), 1u);
  t = t0 + std::chrono::milliseconds(100);
  // At t0 + 100 ms the update is within 150 ms of the last push for the same phase, so no script
  // is added.
  app.onProgress(p);  // same phase within 150 ms: dropped
  EXPECT_EQ(host_.scripts().size(), 1u);
  t = t0 + std::chrono::milliseconds(160);
  p.done = 42;
  // At t0 + 160 ms the same phase sends only the onProgress script, not the whole state.
  app.onProgress(p);  // same phase, later: the light push
  ASSERT_EQ(host_.countScripts(prog), 1u);
  EXPECT_NE(host_.scripts().back().find("\"done\":42"), std::string::npos);
  p.phase = "finish";
  app.onProgress(p);  // a phase change at once: full push, never throttled
  EXPECT_EQ(host_.countScripts(state), 2u);
  // Three scripts in total: state, progress and state. The dropped update left nothing behind.
  EXPECT_EQ(host_.scripts().size(), 3u);
}

TEST_F(AppTest, BindsTheFunctionsInOrder) {
  App& app = makeApp();
  app.bind();
  auto names = host_.bound();
  // The page relies on these 25 names. The checks pin the first name, the 14th and the last one.
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names.front(), "goState");
  EXPECT_EQ(names[13], "goCheckDir");
  EXPECT_EQ(names.back(), "goUninstallGame");
}

TEST_F(AppTest, ArgumentsOfTheWrongCountOrTypeReject) {
  App& app = makeApp();
  struct Case {
    const char* name;
    const char* args;
  } bad[] = {
      {"goSetLimit", "[\"5\"]"},
      {"goSetLimit", "[]"},
      {"goSetLimit", "[5,6]"},
      {"goSetLimit", "[1.5]"},
      {"goSetSound", "[true,1]"},
      {"goSetup", "[\"en\",2]"},
      {"goSetup", "[\"en\",\"2\",60]"},
      {"goCheckDir", "[null]"},
      {"goState", "[1]"},
      {"goSetClose", "[\"yes\"]"},
      {"goInstall", "{}"},
      {"goSetLang", "not json"},
      {"goNoSuch", "[]"},
  };
  for (auto& c : bad) EXPECT_FALSE(app.call(c.name, c.args).has_value()) << c.name << " " << c.args;
  // A rejected call runs nothing: the limit is still unset.
  EXPECT_EQ(getSettings()->limitMBs, 0);
  // A function with nothing to return answers with the JSON text "null".
  EXPECT_EQ(*app.call("goSetLimit", "[12]"), "null");
  EXPECT_EQ(getSettings()->limitMBs, 12);
}

TEST_F(AppTest, SettingsFunctionsCorrectTheirInput) {
  App& app = makeApp();
  // A limit outside 0 to 1000 is stored as 0. 1000 itself is kept.
  for (auto [arg, want] : {std::pair{"[-5]", 0}, {"[1001]", 0}, {"[1000]", 1000}}) {
    ASSERT_TRUE(app.call("goSetLimit", arg));
    EXPECT_EQ(getSettings()->limitMBs, want) << arg;
  }
  updateSettings([](Settings& s) { s.lang = "de"; });
  // An unknown language keeps the stored "de". Level 7 becomes 2 and rate 0 becomes 60, and setup
  // is still marked done.
  ASSERT_TRUE(app.call("goSetup", "[\"xx\",7,0]"));
  auto s = getSettings();
  EXPECT_EQ(s->lang, "de");
  EXPECT_EQ(s->gfx, 2);
  EXPECT_EQ(s->fps, 60);
  EXPECT_TRUE(s->setupDone);
  ASSERT_TRUE(app.call("goSetup", "[\"ja\",3,120]"));
  EXPECT_EQ(getSettings()->lang, "ja");
  EXPECT_EQ(getSettings()->fps, 120);
  // Upper-case "EN" is not taken, so "ja" stays.
  ASSERT_TRUE(app.call("goSetLang", "[\"EN\"]"));
  EXPECT_EQ(getSettings()->lang, "ja");
  ASSERT_TRUE(app.call("goSetSound", "[true,false]"));
  ASSERT_TRUE(app.call("goSetClose", "[true]"));
  s = getSettings();
  EXPECT_TRUE(s->musicOff);
  EXPECT_FALSE(s->sfxOff);
  EXPECT_TRUE(s->closeOnPlay);
  // The page's own copy already has these: none of them pushes.
  EXPECT_EQ(host_.countScripts("window.onState"), 0u);
  // Saved, not only in memory.
  loadSettings();
  // Reading the settings back from disk shows the values were saved.
  EXPECT_EQ(getSettings()->lang, "ja");
  EXPECT_TRUE(getSettings()->closeOnPlay);
}

TEST_F(AppTest, OnlyCheckedLinksReachTheShell) {
  App& app = makeApp();
  // The links are built from the build's configured hosts, so the cases follow whatever they are
  // set to.
  const std::string site = OSTREL_SITE_URL, maker = OSTREL_MAKER_URL;
  const std::string discord = std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/ostrel";
  const std::string fb = std::string("https://www.") + OSTREL_FACEBOOK_HOST + "/groups/ostrel";
  const std::string mail = std::string("mailto:") + OSTREL_SUPPORT_MAIL;
  struct Case {
    const char* fn;
    std::string arg;
    std::string opened;  // what the shell is asked to open; empty: nothing
  } cases[] = {
      {"goOpenURL", site + "events/1", site + "events/1"},
      {"goOpenURL", discord, discord},
      {"goOpenURL", fb, fb},
      {"goOpenURL", mail, mail},
      {"goOpenURL", maker, maker},
      {"goOpenURL", "http://" + site.substr(8), ""},                          // the list wants https
      {"goOpenURL", site.substr(0, site.size() - 1) + ".evil.example/", ""},  // another origin
      {"goOpenURL", "https://example.com/", ""},
      {"goOpenURL", site + "a b", ""},
      {"goOpenURL", site + "a\"&calc", ""},
      {"goOpenURL", site + "a\x01", ""},
      {"goOpenURL", mail + "\n", ""},
      {"goOpenURL", "file:///etc/passwd", ""},
      {"goOpenNews", site + "news/42", site + "news/42"},
      {"goOpenNews", maker + "press/1", maker + "press/1"},
      {"goOpenNews", discord, ""},  // community links are not news
      {"goOpenNews", site + "news/42'", ""},
      {"goOpenNews", "https://example.com/" + site, ""},
      {"goOpen", "news", site + "news"},
      {"goOpen", "site", site},
      {"goOpen", "discord", OSTREL_DISCORD_URL},
      {"goOpen", "support", mail},
      {"goOpen", "facebook", OSTREL_FACEBOOK_URL},
      {"goOpen", "group", ""},
      {"goOpen", site, ""},  // a link is no target
  };
  for (auto& c : cases) {
    host_.clear();
    // Every case resolves with "null", even when nothing is opened, so the page cannot tell a
    // refused link from an opened one.
    auto r = app.call(c.fn, "[" + json::quoteJson(c.arg) + "]");
    ASSERT_TRUE(r) << c.fn << " " << c.arg << ": " << r.error().message();
    EXPECT_EQ(*r, "null");
    std::vector<std::string> want;
    // An empty expectation means the host must not have recorded any action.
    if (!c.opened.empty()) want.push_back("url " + c.opened);
    EXPECT_EQ(host_.actions(), want) << c.fn << " " << c.arg;
  }
  // Arguments of the wrong count or type reject the call before it runs.
  for (const char* fn : {"goOpenURL", "goOpenNews", "goOpen", "goMedia"}) {
    for (std::string args : {"[]", "[1]", "[null]", "[\"site\",\"site\"]"}) {
      host_.clear();
      EXPECT_FALSE(app.call(fn, args)) << fn << args;
      EXPECT_TRUE(host_.actions().empty()) << fn << args;
    }
  }
  EXPECT_FALSE(app.call("goNews", "[1]"));
  EXPECT_FALSE(app.call("goSocial", "[\"x\"]"));
}

TEST_F(AppTest, MediaIsServedFromTheRecordedCacheOnly) {
  App& app = makeApp();
  const std::string bytes("\x00\x01media\xff bytes", 14);
  ChannelMedia m{"m/v.mp4", sha256Hex(bytes), static_cast<int64_t>(bytes.size())};
  // An empty JSON string means "nothing to serve".
  EXPECT_EQ(*app.call("goMedia", "[\"video\"]"), "\"\"");  // nothing recorded yet
  test::writeText(mediaPath(dataDir(), "video", m), bytes);
  // A file without a matching record in the settings is not served.
  EXPECT_EQ(*app.call("goMedia", "[\"video\"]"), "\"\"");  // a file alone is not enough
  updateSettings([&](Settings& s) { s.media["video"] = m; });
  // The bytes are sent to the page as base64 inside a JSON string.
  EXPECT_EQ(*app.call("goMedia", "[\"video\"]"), json::quoteJson(base64Encode(bytes)));
  EXPECT_EQ(*app.call("goMedia", "[\"music\"]"), "\"\"");
  // Only recorded names are served, so a relative path as the name gives nothing.
  EXPECT_EQ(*app.call("goMedia", "[\"../video\"]"), "\"\"");
  // A file cut short by hand is not served.
  test::writeText(mediaPath(dataDir(), "video", m), bytes.substr(1));
  // The record's hash and size no longer match the shortened file.
  EXPECT_EQ(*app.call("goMedia", "[\"video\"]"), "\"\"");
}

TEST_F(AppTest, WindowFunctionsReachTheHost) {
  App& app = makeApp();
  ASSERT_TRUE(app.call("goDrag", "[]"));
  ASSERT_TRUE(app.call("goMin", "[]"));
  ASSERT_TRUE(app.call("goClose", "[]"));
  host_.pickAnswer = "/picked";
  EXPECT_EQ(*app.call("goPick", "[\"/start\"]"), "\"/picked\"");
  auto a = host_.actions();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], "drag");
  EXPECT_EQ(a[1], "minimize");
  EXPECT_EQ(a[2], "terminate");
  // The pick action starts with "pick " and carries the start folder passed by the page.
  EXPECT_EQ(a[3].rfind("pick ", 0), 0u);
  EXPECT_NE(a[3].find("/start"), std::string::npos);
}

TEST_F(AppTest, InstallerIsReusedForTheSameFolder) {
  App& app = makeApp();
  std::string dir = joinPath(root_, "Game");
  auto a = app.installer(dir);
  // A trailing separator and a path through ".." both resolve to the same folder, so they reuse
  // the same installer.
  EXPECT_EQ(app.installer(dir + kPathSep), a);
  EXPECT_EQ(app.installer(joinPath(root_, "x", "..", "Game")), a);
  // Case matters only where the platform's paths are case-sensitive.
  if (kCaseInsensitivePaths)
    EXPECT_EQ(app.installer(joinPath(root_, "GAME")), a);
  else
    EXPECT_NE(app.installer(joinPath(root_, "GAME")), a);
  auto b = app.installer(joinPath(root_, "Other"));
  EXPECT_NE(b, a);
  // Asking for another folder replaces the current installer.
  EXPECT_EQ(app.currentInstaller(), b);
  // The replaced installer stays usable by whoever still holds it.
  EXPECT_EQ(a->dir(), dir);
}

TEST_F(AppTest, StartRunWithoutInstallerDoesNothing) {
  AppTuning t;
  t.channelAttempts = 1;
  t.channelRetryUnit = std::chrono::milliseconds(1);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  App& app = makeApp(t);
  // With no installer chosen, a run changes nothing.
  app.startRun(false);
  app.shutdown();
  // Shutdown has already run, so whatever startRun began has ended before these checks.
  EXPECT_EQ(app.currentInstaller(), nullptr);
  EXPECT_EQ(app.state().prog.phase, "idle");
}

TEST_F(AppTest, StartRunWithoutChannelShowsTheNetworkError) {
  AppTuning t;
  t.channelAttempts = 1;
  t.channelRetryUnit = std::chrono::milliseconds(1);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  App& app = makeApp(t);
  app.installer(joinPath(root_, "Game"));
  app.startRun(false);
  app.shutdown();  // joins the run task
  UIState s = app.state();
  EXPECT_EQ(s.prog.phase, "error");
  // The unreachable server becomes a network error on the progress bar, and the channel state is
  // updated as well.
  EXPECT_EQ(s.prog.error, "network: update server unreachable");
  EXPECT_FALSE(s.busy);
  EXPECT_FALSE(s.online);
  EXPECT_FALSE(s.channelError.empty());
  // The last push after the run shows it.
  EXPECT_NE(host_.lastState().find("update server unreachable"), std::string::npos);
}

TEST_F(AppTest, ASecondRefreshWhileCheckingReturnsWithoutPushing) {
  AppTuning t;
  t.channelAttempts = 2;
  // Two attempts with a 400 ms retry unit keep the first refresh checking long enough for the
  // second one to overlap it.
  t.channelRetryUnit = std::chrono::milliseconds(400);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  App& app = makeApp(t);
  std::thread first([&] { app.refresh(); });
  // The loop waits at most 400 × 5 ms = 2 s for the first refresh to start checking.
  for (int i = 0; i < 400 && !app.state().checking; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(app.state().checking);
  size_t pushes = host_.countScripts("window.onState");
  app.refresh();  // returns at once
  EXPECT_EQ(host_.countScripts("window.onState"), pushes);
  EXPECT_TRUE(app.state().checking);
  first.join();
  EXPECT_FALSE(app.state().checking);
  EXPECT_FALSE(app.state().channelError.empty());
}

TEST_F(AppTest, StoredFolderIsCheckedBeforeUse) {
  updateSettings([](Settings& s) { s.installDir = "relative/game"; });
  App& app = makeApp();
  // A relative folder is refused, so no installer is created.
  app.adoptStoredFolder();
  EXPECT_EQ(app.currentInstaller(), nullptr);
  std::string sys = kPathSep == '/' ? "/usr/games/ostrel" : "C:\\Windows\\Ostrel";
  if (kPathSep == '\\') test::setEnvVar("WINDIR", "C:\\Windows");
  updateSettings([&](Settings& s) { s.installDir = sys; });
  // A folder inside the system's own tree is refused as well.
  app.adoptStoredFolder();
  EXPECT_EQ(app.currentInstaller(), nullptr);
  std::string good = joinPath(root_, "Game");
  updateSettings([&](Settings& s) { s.installDir = good; });
  app.adoptStoredFolder();
  // An absolute folder under the test's data folder is accepted.
  ASSERT_NE(app.currentInstaller(), nullptr);
  EXPECT_EQ(app.currentInstaller()->dir(), good);
}

TEST_F(AppTest, OpenFolderOpensOnlyAnExistingFolder) {
  App& app = makeApp();
  std::string file = joinPath(root_, "game.txt");
  test::writeText(file, "x");
  updateSettings([&](Settings& s) { s.installDir = file; });
  ASSERT_TRUE(app.call("goOpenFolder", "[]"));
  updateSettings([&](Settings& s) { s.installDir = joinPath(root_, "missing"); });
  ASSERT_TRUE(app.call("goOpenFolder", "[]"));
  // Neither a file nor a missing path gives an action.
  EXPECT_TRUE(host_.actions().empty());
  updateSettings([&](Settings& s) { s.installDir = root_; });
  ASSERT_TRUE(app.call("goOpenFolder", "[]"));
  ASSERT_EQ(host_.actions().size(), 1u);
  // Only an existing folder is passed to the shell, and it is passed as stored.
  EXPECT_EQ(host_.actions()[0], "folder " + root_);
}

// A game folder whose state names `exe` as the game program, installed and complete.
void writeInstalledState(const std::string& dir, const std::string& exe, std::vector<std::string> args) {
  LocalState st;
  st.version = "1.2.3";
  st.exe = exe;
  st.args = std::move(args);
  // complete is set so that the installer treats the game as installed, and installedVersion
  // returns a value.
  st.complete = true;
  test::writeText(statePath(dir), encodeState(st));
}

TEST_F(AppTest, PlayRefusesWithoutInstallOrWithAnUnsafeProgramPath) {
  App& app = makeApp();
  // With no installer at all, play answers "busy".
  EXPECT_EQ(app.play(), "busy");
  std::string dir = joinPath(root_, "Game");
  app.installer(dir);
  EXPECT_EQ(app.play(), "not-installed");
  // Each program path points outside the game folder or is absolute.
  for (std::string exe : {"../outside.exe", "/bin/sh", "C:/Windows/system32/cmd.exe", "a/../../b.exe"}) {
    writeInstalledState(dir, exe, {});
    std::string other = joinPath(root_, "Other");
    app.installer(other);  // a fresh installer reads the state again
    app.installer(dir);
    // The state was read, so the refusal below comes from the program path and not from a missing
    // install.
    ASSERT_TRUE(app.currentInstaller()->installedVersion()) << exe;
    EXPECT_EQ(app.play(), "not-installed") << exe;
  }
  EXPECT_TRUE(host_.actions().empty());
}

#ifdef ARGS_ECHO_EXE
TEST_F(AppTest, PlayStartsTheGameWithItsArgumentsAndComesBack) {
  AppTuning t;
  t.gameTick = std::chrono::milliseconds(50);
  t.channelAttempts = 1;
  t.channelRetryUnit = std::chrono::milliseconds(1);
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  std::vector<std::pair<int64_t, std::string>> retitled;
  std::mutex mu;
  AppHooks h;
  h.retitleGame = [&](int64_t pid, const std::string& title) {
    std::lock_guard lk(mu);
    retitled.emplace_back(pid, title);
  };
  App& app = makeApp(t, h);
  // The folder name contains a space, so quoting of the program path and its arguments is
  // exercised.
  std::string dir = joinPath(root_, "Game Folder");
  std::string exeName = std::string("bin/game") + (kPathSep == '\\' ? ".exe" : "");
  std::filesystem::create_directories(fsPath(joinPath(dir, "bin")));
  std::filesystem::copy_file(fsPath(test::hostPath(ARGS_ECHO_EXE)), fsPath(joinRel(dir, exeName)));
  std::string out = joinPath(root_, "args.txt");
  // The stored arguments come before the settings-derived ones in the echoed output.
  writeInstalledState(dir, exeName, {out, "400", "0", "-stored arg"});
  updateSettings([](Settings& s) {
    s.setupDone = true;
    s.lang = "pt";
    s.gfx = 3;
    s.fps = 45;
  });
  app.installer(dir);
  // An empty answer means the game was started.
  ASSERT_EQ(app.play(), "");
  EXPECT_EQ(app.play(), "busy");  // a second click while it runs
  EXPECT_TRUE(app.state().gameRunning);
  // Bounded wait for the game to end and the launcher to come back.
  for (int i = 0; i < 400 && app.state().gameRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(app.state().gameRunning);
  app.shutdown();
  std::string lines = test::readText(out);
  // pt becomes pt-br, and level 3 with rate 45 gives 60, matching the GameArgs table.
  std::string want = "-stored arg\n-qivLang\npt-br\n-qivGfx\n3\n-qivFps\n60\n";
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(lines.substr(lines.size() - want.size()), want);
  // The first line of the output must name the game folder.
  EXPECT_TRUE(samePathText(cleanPath(lines.substr(0, lines.find('\n'))), dir)) << lines;
  auto a = host_.actions();
  ASSERT_GE(a.size(), 3u);
  EXPECT_EQ(a[0], "minimize");
  EXPECT_EQ(a[1], "restore");
  // While the game runs the launcher is minimised; once the game ends it is restored and raised.
  EXPECT_EQ(a[2], "front");
  std::lock_guard lk(mu);
  ASSERT_FALSE(retitled.empty());
  // The retitle hook receives the launcher's own window title.
  EXPECT_EQ(retitled[0].second, "Ostrel: Pyreclash");
}

TEST_F(AppTest, PlayWithCloseOnPlayHidesAndEndsTheLauncher) {
  AppTuning t;
  t.gameTick = std::chrono::milliseconds(50);
  App& app = makeApp(t);
  std::string dir = joinPath(root_, "Game");
  std::string exeName = std::string("game") + (kPathSep == '\\' ? ".exe" : "");
  std::filesystem::create_directories(fsPath(dir));
  std::filesystem::copy_file(fsPath(test::hostPath(ARGS_ECHO_EXE)), fsPath(joinRel(dir, exeName)));
  writeInstalledState(dir, exeName, {joinPath(root_, "args.txt"), "100", "3"});
  updateSettings([](Settings& s) { s.closeOnPlay = true; });
  app.installer(dir);
  ASSERT_EQ(app.play(), "");
  for (int i = 0; i < 400 && app.state().gameRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  app.shutdown();
  auto a = host_.actions();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], "hide");
  // With close-on-play set there are exactly two actions: hide, then end the event loop. No
  // restore follows.
  EXPECT_EQ(a[1], "terminate");
}
#endif

TEST_F(AppTest, ShutdownPausesARunningInstall) {
  // A run that cannot reach its server keeps retrying; shutdown must end it paused.
  AppTuning t;
  App& app = makeApp(t);
  auto inst = app.installer(joinPath(root_, "Game"));
  Channel ch;
  ch.game.version = "1";
  Manifest m;
  m.version = "1";
  m.exe = "game.exe";
  // One file on an unreachable server keeps the run retrying until it is cancelled.
  m.files = {{"data.bin", 1000, std::string(64, 'a'), "ab/cdef", "", 0}};
  test::ScopedEnv env({{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  Status result;
  std::thread run([&] { result = inst->run(Context::background(), ch, m, 1, false); });
  // The loop waits at most 2 s for the run to start before shutting down.
  for (int i = 0; i < 400 && !inst->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  app.shutdown();
  run.join();
  EXPECT_FALSE(inst->running());
  ASSERT_FALSE(result.has_value());
  // The run ends with the error "paused", not with a network failure.
  EXPECT_EQ(result.error().message(), "paused");
}

}  // namespace
}  // namespace ostrel
