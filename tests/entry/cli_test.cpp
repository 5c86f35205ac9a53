// Runs the real launcher binary headless against the nginx CDN.
#include <gtest/gtest.h>

#include <regex>

#include "base/paths.h"
#include "base/text.h"
#include "channel/channel.h"
#include "crypto/crypto.h"
#include "fault_server.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Each test gets its own CDN subfolder and scratch app-data folder, both named after the test, so
// runs cannot see each other's files or logs.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    cdn_ = test::nginxCdn();
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    sub_ = "cli-" + name_ + "/";
    appData_ = test::scratchDir("cli-" + name_);
  }

  // std::map::emplace keeps a key already present, so a caller's entry, such as a different
  // OSTREL_LAUNCHER_CDN, overrides these defaults.
  test::ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("LOCALAPPDATA", appData_);
    env.emplace("OSTREL_LAUNCHER_CDN", cdn_.base + sub_);
    env.emplace("OSTREL_LAUNCHER_CHANNEL", "");
    return test::runProcess(test::launcherExe(), args, env);
  }

  // Writes a one-file manifest, then a channel document that records that manifest's SHA-256. The
  // document also carries an HTML notice and an unknown "extra" field for the output checks below.
  std::string publishGood() {
    std::string manifest =
        R"({"schema":1,"version":"3.0","exe":"Game.exe","files":[{"p":"Game.exe","s":1,"h":"00","o":"o/1"}]})";
    test::writeText(joinRel(cdn_.root, sub_ + "m/3.0.json"), manifest);
    std::string doc =
        R"({"schema":1,"game":{"version":"3.0","build":"b7","manifest":"m/3.0.json","sha256":")" +
        sha256Hex(manifest) + R"(","size":1},"notice":{"en":"<b>hi</b>"},"extra":1})";
    test::publishChannel(cdn_.root, sub_ + "pc/latest.json", doc);
    return doc;
  }

  std::string dataFile(const char* name) {
    return test::readText(joinPath(appData_, "Ostrel", "Launcher", name));
  }

  test::Cdn cdn_;
  std::string name_, sub_, appData_;
};

// Every line is "hh:mm:ss message".
std::vector<std::string> messages(const std::string& out) {
  // Splits on '\n' and strips the time stamp. A line without a stamp is kept as "UNSTAMPED:" plus
  // its text, so a comparison fails visibly. A trailing newline leaves pos at out.size(), so no
  // empty last line is added.
  std::vector<std::string> lines;
  std::regex re(R"(^\d\d:\d\d:\d\d (.*)$)");
  size_t pos = 0;
  while (pos < out.size()) {
    size_t e = out.find('\n', pos);
    if (e == std::string::npos) e = out.size();
    std::string line = out.substr(pos, e - pos);
    std::smatch m;
    lines.push_back(std::regex_match(line, m, re) ? m[1].str() : "UNSTAMPED:" + line);
    pos = e + 1;
  }
  return lines;
}

TEST_F(Cli, NoArgumentsPrintsUsageWithoutNetwork) {
  // The server answers every request with a default response and records it. Usage must be printed
  // before any request is made.
  test::FaultServer srv([](const test::FaultRequest&) { return test::FaultResponse{}; });
  auto r = run({"--cli"}, {{"OSTREL_LAUNCHER_CDN", srv.base()}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(messages(r.out), std::vector<std::string>{"usage: --cli install|repair <dir> | channel"});
  EXPECT_TRUE(srv.requests().empty());
}

TEST_F(Cli, ChannelOkPrintsCompactJsonAndLogs) {
  std::string doc = publishGood();
  // The extra argument "ignored" must not change the outcome.
  auto r = run({"--cli", "channel", "ignored"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto c = decodeChannel(doc);
  ASSERT_TRUE(c);
  auto lines = messages(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // The printed JSON must equal a decode and re-encode of the published document.
  EXPECT_EQ(lines[0], "CHANNEL OK " + encodeChannel(*c));
  EXPECT_NE(lines[0].find(R"("notice":{"en":"\u003cb\u003ehi\u003c/b\u003e"})"), std::string::npos);
  EXPECT_EQ(lines[0].find("extra"), std::string::npos);

  // cli.log keeps every run; launcher.log starts anew.
  run({"--cli", "channel"});
  auto logged = messages(dataFile("cli.log"));
  // Two runs produced two lines, so cli.log is appended to.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1], lines[0]);
  std::string launcherLog = dataFile("launcher.log");
  // The regex has no multiline flag, so ^ anchors at the file start. The header there must name
  // the second run's args, not the first run's "ignored".
  EXPECT_TRUE(std::regex_search(
      launcherLog,
      std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Ostrel launcher 1\.0\.5 args=\[--cli channel\]\n)")))
      << launcherLog;
}

TEST_F(Cli, ExitCodesAndMessages) {
  publishGood();
  std::string dir = joinPath(appData_, "game");
  struct {
    std::vector<std::string> args;
    int code;
    std::string first;
  } cases[] = {
      {{"--cli", "repair"}, 2, "missing dir"},
      {{"--cli", "install"}, 2, "missing dir"},
      {{"--cli", "Channel"}, 2, "missing dir"},
      {{"--cli", "--uninstall"}, 2, "missing dir"},
  };
  for (auto& c : cases) {
    auto r = run(c.args);
    // Only the exit code and first line are compared; any later lines are not checked.
    EXPECT_EQ(r.exitCode, c.code) << listText(c.args) << r.out;
    auto lines = messages(r.out);
    ASSERT_FALSE(lines.empty()) << listText(c.args);
    EXPECT_EQ(lines[0], c.first) << listText(c.args);
  }
}

TEST_F(Cli, SignatureFromAnotherKeyFailsEveryCommand) {
  std::string doc = R"({"schema":1,"game":{"manifest":"m.json"}})";
  auto other = ed25519Generate();
  // Writes the document and a Base64 signature file directly, signed by a freshly generated key.
  test::writeText(joinRel(cdn_.root, sub_ + "pc/latest.json"), doc);
  test::writeText(joinRel(cdn_.root, sub_ + "pc/latest.json.sig"),
                  base64Encode(*ed25519Sign(other->seed, doc)));
  // A plain "repair" gives "missing dir" when the channel is good, but here it gets the channel
  // error. The channel is checked before the missing folder argument is reported.
  for (auto args : std::vector<std::vector<std::string>>{
           {"--cli", "channel"}, {"--cli", "install", "x"}, {"--cli", "repair"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 3) << listText(args);
    EXPECT_EQ(messages(r.out), std::vector<std::string>{"CHANNEL ERROR channel signature does not match"});
  }
}

TEST_F(Cli, ManifestErrors) {
  publishGood();
  std::string dir = joinPath(appData_, "game");
  // A manifest that differs from the vouched one by one line ending.
  test::writeText(
      joinRel(cdn_.root, sub_ + "m/3.0.json"),
      R"({"schema":1,"version":"3.0","exe":"Game.exe","files":[{"p":"Game.exe","s":1,"h":"00","o":"o/1"}]})"
      "\n");
  auto r = run({"--cli", "install", dir});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(messages(r.out),
            std::vector<std::string>{"MANIFEST ERROR manifest checksum does not match the channel"});

  // A CDN prefix with nothing published must also exit with 3; the message is not checked.
  auto missing = run({"--cli", "repair", dir}, {{"OSTREL_LAUNCHER_CDN", cdn_.base + "cli-nothing-here/"}});
  EXPECT_EQ(missing.exitCode, 3);
}

TEST_F(Cli, UnreachableCdnIsAChannelError) {
  auto r = run({"--cli", "channel"}, {{"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"}});
  EXPECT_EQ(r.exitCode, 3);
  auto lines = messages(r.out);
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 only matches at the start, so this is a starts-with check.
  EXPECT_EQ(lines[0].rfind("CHANNEL ERROR ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace ostrel
