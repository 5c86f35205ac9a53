/*
 * Starts programs with posix_spawn in a session of their own, optionally with standard output on a
 * pipe and a changed environment. PosixChild keeps the pid and the pipe's read end. Its wait()
 * polls waitpid and remembers the exit code, which terminate() and later waits consult.
 * startDetached hands the child to a detached thread that reaps it.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "base/text.h"
#include "sys/process.h"
#include "sys/unique_handle.h"

extern char** environ;

namespace ostrel {
namespace {

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, UniqueFd out) : pid_(pid), out_(std::move(out)) {}
  int64_t pid() const override { return pid_; }
  void terminate() override {
    // Once the exit is recorded the pid has been reaped and may belong to another process, so no
    // signal is sent.
    if (!code_) ::kill(pid_, SIGKILL);
  }
  // Reads until end of file, retrying interrupted reads; any other error also ends it. The pipe is
  // then closed, so a second call returns empty.
  std::string readOutput() override {
    std::string out;
    if (!out_) return out;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(out_.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    out_.reset();
    return out;
  }
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    if (code_) return code_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polled in short steps: a child's end gives no descriptor to wait on portably.
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        // For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return code_;
      }
      // r == 0 means the child still runs; an interrupted call just retries.
      if (r < 0 && errno != EINTR) {
        code_ = -1;  // not our child any more (reaped elsewhere)
        return code_;
      }
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      // Each sleep lasts at most 20 ms: a 50 ms timeout sleeps 20, 20, then 10.
      auto step =
          std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20));
      std::this_thread::sleep_for(step);
    }
  }

 private:
  pid_t pid_;
  UniqueFd out_;
  std::optional<int> code_;
};

// This process's environment with `changes` applied (an empty value removes the variable).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    std::string name(kv.substr(0, kv.find('=')));
    // Every variable named in changes is dropped here, duplicates included; the non-empty ones are
    // added afterwards.
    if (!changes.count(name)) out.emplace_back(kv);
  }
  for (auto& [k, v] : changes)
    if (!v.empty()) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const std::string& workDir) {
  return startProcess(exe, args, ProcessOptions{workDir, {}, false});
}

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const ProcessOptions& options) {
  const std::string& workDir = options.workDir;
  std::vector<char*> argv;
  // argv[0] is the exe path itself; the strings outlive posix_spawn, so borrowing their buffers is
  // enough.
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: a terminal's hang-up or the launcher's exit does not reach the program.
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  UniqueFd readEnd, writeEnd;
  if (options.captureOutput) {
    int fds[2];
    // Both ends are close-on-exec, so neither leaks into this process's other started programs.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      int e = errno;
      posix_spawn_file_actions_destroy(&fa);
      posix_spawnattr_destroy(&attr);
      return fail(ErrorKind::Io, strf("start %s: %s", quote(exe).c_str(), std::strerror(e)));
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    // dup2 clears close-on-exec on the copy, so only standard output reaches the program.
    posix_spawn_file_actions_adddup2(&fa, writeEnd.get(), STDOUT_FILENO);
  }
  std::vector<std::string> envText;
  std::vector<char*> envp;
  // envText must live until posix_spawn, since envp points into its strings.
  char** env = environ;
  if (!options.env.empty()) {
    envText = environmentWith(options.env);
    for (auto& kv : envText) envp.push_back(kv.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) return fail(ErrorKind::Io, strf("start %s: %s", quote(exe).c_str(), std::strerror(rc)));
  writeEnd.reset();  // the program holds its copy; the pipe ends when the program closes it
  return std::unique_ptr<ChildProcess>(new PosixChild(pid, std::move(readEnd)));
}

Status startDetached(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir) {
  auto child = startProcess(exe, args, workDir);
  if (!child) return fail(child.error());
  // Someone must collect the exit status or the program stays a zombie until we exit.
  std::thread([c = std::move(*child)]() mutable {
    // Hour-long waits repeat until the exit is recorded; the thread then ends and frees the child.
    while (!c->wait(std::chrono::hours(1))) {
    }
  }).detach();
  return ok();
}

void ensureExecutable(const std::string& path) {
  // O_NOFOLLOW makes a link fail to open, so it is left alone; O_NONBLOCK keeps a FIFO from
  // blocking the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return;
  // Only a regular file missing some execute bit is changed, and its other mode bits are kept:
  // 0644 becomes 0755, 0700 becomes 0711.
  struct stat st;
  // A program that cannot be marked fails to start, which is reported there.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0111)
    (void)::fchmod(fd.get(), (st.st_mode & 07777) | 0111);
}

int64_t currentPid() { return ::getpid(); }

std::string selfPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink writes no terminating NUL; a length that fills the whole buffer may be truncated, so
  // nothing is returned.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace ostrel
