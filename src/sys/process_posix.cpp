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
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  int64_t pid() const override { return pid_; }
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    if (code_) return code_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polled in short steps: a child's end gives no descriptor to wait on portably.
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return code_;
      }
      if (r < 0 && errno != EINTR) {
        code_ = -1;  // not our child any more (reaped elsewhere)
        return code_;
      }
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20));
      std::this_thread::sleep_for(step);
    }
  }

 private:
  pid_t pid_;
  std::optional<int> code_;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe, const std::vector<std::string>& args,
                                                   const std::string& workDir) {
  std::vector<char*> argv;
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

  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(strf("start %s: %s", quote(exe).c_str(), std::strerror(rc)));
  return std::unique_ptr<ChildProcess>(new PosixChild(pid));
}

Status startDetached(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir) {
  auto child = startProcess(exe, args, workDir);
  if (!child) return fail(child.error());
  // Someone must collect the exit status or the program stays a zombie until we exit.
  std::thread([c = std::move(*child)]() mutable {
    while (!c->wait(std::chrono::hours(1))) {
    }
  }).detach();
  return ok();
}

void ensureExecutable(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0111)
    (void)::fchmod(fd.get(), (st.st_mode & 07777) | 0111);
}

int64_t currentPid() { return ::getpid(); }

std::string selfPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace ostrel
