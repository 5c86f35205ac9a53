/*
 * Tests the process helpers: Windows command-line quoting, the path and id of the running program,
 * and startProcess. The start tests launch the args_echo helper only when the build defines
 * ARGS_ECHO_EXE. They then read back the file it writes to compare the working folder and the
 * arguments it got. Results are collected by calling wait in a loop, because it returns no value
 * while the child still runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "sys/process.h"
#include "test_support.h"

namespace ostrel {
namespace {

// Arguments without spaces, tabs or quotes stay bare. Backslashes are doubled only before a quote
// or the closing quote. So "C:\Games\" stays as it is, while "C:\My Games\" is quoted and its
// final backslash doubled. In x\\"y, the two backslashes become four, and then the quote is
// escaped.
TEST(WindowsCommandLine, QuotesByTheSplitterRules) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"plain", "two words"}, "plain \"two words\""},
      {{""}, "\"\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"C:\\Games\\"}, "C:\\Games\\"},
      {{"C:\\My Games\\"}, "\"C:\\My Games\\\\\""},
      {{"x\\\\\"y"}, "\"x\\\\\\\\\\\"y\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (auto& c : cases) EXPECT_EQ(windowsCommandLine(c.args), c.want);
}

TEST(Process, SelfPathAndPid) {
  std::string self = selfPath();
  EXPECT_TRUE(isAbsPath(self)) << self;
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_regular_file(fsPath(self), ec));
  EXPECT_GT(currentPid(), 0);
}

#ifdef ARGS_ECHO_EXE
// Arguments arrive one by one, unchanged, whatever they contain; the working folder is set
// and the exit code comes back.
TEST(Process, StartPassesArgumentsUnchanged) {
  std::string dir = test::scratchDir("process-args");
  std::string work = joinPath(dir, "work folder");
  std::filesystem::create_directories(fsPath(work));
  std::string out = joinPath(dir, "out.txt");
  // Shell characters, a trailing backslash and non-ASCII text must arrive exactly, so any shell
  // expansion or split on the way would fail the comparison.
  std::vector<std::string> tricky = {"two words",
                                     "quote\"inside",
                                     "trailing\\",
                                     "C:\\My Games\\",
                                     "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
                                     "$HOME;`id`",
                                     "*"};
  // Tells args_echo to write to out, sleep 0 ms and exit with code 7; the remaining arguments are
  // echoed.
  std::vector<std::string> args = {out, "0", "7"};
  args.insert(args.end(), tricky.begin(), tricky.end());
  auto child = startProcess(test::hostPath(ARGS_ECHO_EXE), args, work);
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_GT((*child)->pid(), 0);
  std::optional<int> code;
  // Waits up to 60 seconds in one-second slices.
  for (int i = 0; i < 60 && !code; ++i) code = (*child)->wait(std::chrono::seconds(1));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  std::string text = test::readText(out);
  std::string want = work + "\n";
  for (auto& a : tricky) want += a + "\n";
  // The first line, the working folder, is compared as a path after cleanPath, since the child may
  // spell it differently. The argument lines after it must match byte for byte.
  EXPECT_TRUE(samePathText(cleanPath(text.substr(0, text.find('\n'))), work)) << text;
  EXPECT_EQ(text.substr(text.find('\n') + 1), want.substr(want.find('\n') + 1));
}

TEST(Process, WaitTimesOutWhileRunning) {
  std::string dir = test::scratchDir("process-wait");
  // A 1500 ms sleep keeps the child running well past the 10 ms wait, which must therefore come
  // back empty.
  auto child = startProcess(test::hostPath(ARGS_ECHO_EXE), {joinPath(dir, "o"), "1500", "0"}, dir);
  ASSERT_TRUE(child);
  EXPECT_FALSE((*child)->wait(std::chrono::milliseconds(10)).has_value());
  std::optional<int> code;
  for (int i = 0; i < 60 && !code; ++i) code = (*child)->wait(std::chrono::seconds(1));
  EXPECT_EQ(code, 0);
}
#endif

TEST(Process, StartOfAMissingProgramFails) {
  std::string dir = test::scratchDir("process-missing");
  // A missing program yields an error instead of a child.
  auto child = startProcess(joinPath(dir, "no-such-program"), {}, dir);
  EXPECT_FALSE(child.has_value());
}

}  // namespace
}  // namespace ostrel
