// Runs the real launcher headless and looks at what its start-up wrote: the settings file of a
// fresh installation, the language repair, and the suggestion line of the log.
#include <gtest/gtest.h>

#include <regex>

#include "base/paths.h"
#include "localdata/texts.h"
#include "test_support.h"

namespace ostrel {
namespace {

class FreshStart : public ::testing::Test {
 protected:
  void SetUp() override {
    appData_ = test::scratchDir(std::string("start-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // "--cli" without a command stops after the start-up with the usage line, before any network.
  test::ProcessResult start() {
    return test::runProcess(test::launcherExe(), {"--cli"},
                            {{"LOCALAPPDATA", appData_},
                             {"OSTREL_LAUNCHER_CDN", "http://127.0.0.1:1/"},
                             {"LANGUAGE", ""},
                             {"LC_ALL", ""},
                             {"LC_MESSAGES", ""},
                             {"LANG", "pt_PT.UTF-8"}});
  }
  std::string dataFile(const char* name) { return joinPath(appData_, "Ostrel", "Launcher", name); }

  std::string appData_;
};

// The suggested language the launcher should find. On Linux it comes from the locale variables
// the test sets (Portuguese (Portugal) gives "pt"). Wine derives the display language from
// the host's installed locales, not from the child's variables, so there the launcher must
// agree with the display language the test program itself sees.
std::string suggested() {
#ifdef _WIN32
  return uiLanguage();
#else
  return "pt";
#endif
}

std::string threeMembers(const std::string& lang) {
  return "{\n  \"install_dir\": \"\",\n  \"lang\": \"" + lang + "\",\n  \"close_on_play\": false\n}";
}

TEST_F(FreshStart, WritesThreeMembersWithTheLocaleLanguage) {
  auto r = start();
  ASSERT_EQ(r.exitCode, 2) << r.out;
  EXPECT_EQ(test::readText(dataFile("settings.json")), threeMembers(suggested()));

  std::string log = test::readText(dataFile("launcher.log"));
  std::regex line(R"(\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d suggest lang=)" + suggested() +
                  R"( gfx=[123] gpu="([^"\\]|\\.)*" ram=[1-9]\d* MB\n)");
  EXPECT_TRUE(std::regex_search(log, line)) << log;
}

TEST_F(FreshStart, RepairsOnlyAnInvalidLanguage) {
  struct Case {
    std::string file;
    std::string after;  // the file after the start
  } cases[] = {
      // codes are case-sensitive and "_langs" is no language; setup done means English
      {R"({"lang":"EN","setup_done":true})",
       "{\n  \"install_dir\": \"\",\n  \"lang\": \"en\",\n  \"close_on_play\": false,\n  \"setup_done\": "
       "true\n}"},
      {R"({"lang":"_langs","install_dir":"D:\\G"})", "{\n  \"install_dir\": \"D:\\\\G\",\n  \"lang\": \"" +
                                                         suggested() + "\",\n  \"close_on_play\": false\n}"},
      {"{", threeMembers(suggested())},
      // a valid language leaves the file as it is
      {R"({"lang":"ko","gfx":1})", R"({"lang":"ko","gfx":1})"},
  };
  for (auto& c : cases) {
    test::writeText(dataFile("settings.json"), c.file);
    auto r = start();
    ASSERT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(test::readText(dataFile("settings.json")), c.after) << c.file;
  }
}

}  // namespace
}  // namespace ostrel
