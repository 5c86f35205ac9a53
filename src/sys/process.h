// Starting other programs and facts about this process.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ostrel {

// How program files end: ".exe" on Windows, nothing on Linux.
#ifdef _WIN32
inline constexpr const char* kProgramSuffix = ".exe";
#else
inline constexpr const char* kProgramSuffix = "";
#endif

// A started program. Destroying it neither waits for nor ends the program.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int64_t pid() const = 0;
  // Waits up to `timeout` for the program to end; its exit code, or nullopt while it runs.
  virtual std::optional<int> wait(std::chrono::milliseconds timeout) = 0;
  // Ends the program at once (it gets no chance to clean up); wait() then gives its code.
  virtual void terminate() = 0;
  // Reads the program's standard output until every writer has closed it; empty unless the
  // program was started with captureOutput. Blocks: call it from a thread of its own when
  // the program may run long.
  virtual std::string readOutput() = 0;
};

struct ProcessOptions {
  std::string workDir;  // empty: this process's folder
  // Changes to this process's environment for the program; an empty value removes the variable.
  std::map<std::string, std::string> env;
  // The program's standard output goes to a pipe read through readOutput().
  bool captureOutput = false;
};

// Starts `exe` with `args` (each one argument, never passed through a shell) in `workDir`
// (empty: this process's folder), in a session of its own so it outlives the launcher.
Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const std::string& workDir);
Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const ProcessOptions& options);
// The same start without keeping the process: nobody waits for it (no zombie is left).
Status startDetached(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir);

// Makes a program file runnable where the platform needs a mark for it (Linux: the execute
// bits of a regular file, links excluded; Windows: nothing).
void ensureExecutable(const std::string& path);

// This process's id.
int64_t currentPid();
// The running executable's full path; empty when the system cannot say.
std::string selfPath();

// The Windows command line that hands `args` over unchanged to a program that splits its
// command line by the standard rules (quotes, backslashes before quotes).
std::string windowsCommandLine(const std::vector<std::string>& args);

}  // namespace ostrel
