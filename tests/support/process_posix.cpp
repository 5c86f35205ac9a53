/*
 * Runs a child with fork and execv, applies environment overrides in the child and collects its
 * standard output through a pipe. The parent polls the read end in steps of at most one second and
 * sends SIGKILL once the deadline passes. It then reaps the child with waitpid; exitCode is set
 * only on a normal exit.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

extern char** environ;

namespace ostrel::test {

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, std::chrono::seconds timeout) {
  ProcessResult res;
  int fds[2];
  // Both pipe ends close on exec; dup2 gives the child's stdout a copy without that flag. If the
  // pipe fails, the default result is returned: exitCode -1 and no output.
  if (pipe2(fds, O_CLOEXEC) != 0) return res;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    for (auto& [k, v] : env) {
      // Overrides change only the child's environment; an empty value removes the variable.
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only if execv fails; 127 is the exit code.
    _exit(127);
  }
  // The parent closes its write end so that read sees end-of-file once the child closes its
  // stdout.
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      res.timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Each wait lasts at most one second and never past the deadline.
    int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (r < 0) continue;
    if (r == 0) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    res.out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A killed child has no exit status, so exitCode stays -1.
  if (WIFEXITED(status)) res.exitCode = WEXITSTATUS(status);
  return res;
}

}  // namespace ostrel::test

namespace ostrel::test {
void setEnvVar(const std::string& name, const std::string& value) {
  if (value.empty()) unsetenv(name.c_str());
  else setenv(name.c_str(), value.c_str(), 1);
}
Status makeSymlink(const std::string& target, const std::string& link, bool) {
  if (::symlink(target.c_str(), link.c_str()) == 0) return ok();
  return fail("symlink " + link + ": " + std::strerror(errno));
}

}  // namespace ostrel::test
