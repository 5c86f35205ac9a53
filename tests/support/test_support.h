// Shared helpers for the test programs of both builds.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace ostrel::test {

// A fresh, empty folder for one test under the build's test-tmp folder.
std::string scratchDir(const std::string& name);
// A path the test program can open, given a path from the build (a Linux path becomes a
// Z: drive path on the Windows build).
std::string hostPath(const std::string& path);
// A value the build put in the test environment (OSTREL_TEST_*), as a usable path.
std::string testEnvPath(const char* name);

// Writes a whole file, creating parent folders.
void writeText(const std::string& path, const std::string& bytes);
std::string readText(const std::string& path);

// The nginx the test fixture started: its document root and base URL.
struct Cdn {
  std::string root;  // serve files by writing below it
  std::string base;  // "http://127.0.0.1:<port>/"
};
Cdn nginxCdn();

// The release key pair the launcher under test was built with.
std::string testReleaseSeed();    // 32 raw bytes
std::string testReleasePubKey();  // Base64

// Signs a channel document with the test key and writes it and its ".sig" below root.
void publishChannel(const std::string& root, const std::string& rel, const std::string& json);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  bool timedOut = false;
};
// Runs a program with extra environment variables (an empty value unsets the variable),
// capturing standard output; ends it after the timeout.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         std::chrono::seconds timeout = std::chrono::seconds(120));
// The launcher binary under test.
std::string launcherExe();
// Makes a symbolic link (to a folder when dir is set); an error when the system cannot (as
// under Wine 8, whose CreateSymbolicLinkW reports success and makes nothing).
Status makeSymlink(const std::string& target, const std::string& link, bool dir);

}  // namespace ostrel::test

namespace ostrel::test {
// Sets (or, with an empty value, removes) a variable of this process's environment.
void setEnvVar(const std::string& name, const std::string& value);
// Sets variables for one scope and restores the previous values afterwards.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::initializer_list<std::pair<const std::string, std::string>> vars);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};
}  // namespace ostrel::test
