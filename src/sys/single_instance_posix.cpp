// The single-instance guard on Linux: an exclusive lock (open-file-description lock) on a file in the runtime
// folder, and a local socket beside it through which a later start asks the first to present its window.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "sys/env.h"
#include "sys/single_instance.h"
#include "sys/unique_handle.h"

namespace ostrel {
namespace {

constexpr const char* kName = "ostrel-pyreclash-launcher";

std::string runtimeDir() {
  std::string d = getEnv("XDG_RUNTIME_DIR");
  if (!d.empty() && isAbsPath(d)) return d;
  // Without a runtime folder, a private folder of this user under /tmp.
  std::string own = strf("/tmp/%s-%u", kName, static_cast<unsigned>(::getuid()));
  ::mkdir(own.c_str(), 0700);
  struct stat st;
  if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return own;
  return "";
}

bool socketAddress(const std::string& path, sockaddr_un& a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size());
  return true;
}

// Asks the running launcher to present its window; quiet when it cannot be reached.
void askToPresent(const std::string& sockPath) {
  sockaddr_un a;
  if (!socketAddress(sockPath, a)) return;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const char msg[] = "present\n";
    (void)!::write(fd.get(), msg, sizeof msg - 1);
  }
}

class PosixInstance final : public SingleInstance {
 public:
  PosixInstance(UniqueFd lockFd, UniqueFd listenFd, std::string sockPath)
      : lockFd_(std::move(lockFd)), listenFd_(std::move(listenFd)), sockPath_(std::move(sockPath)) {
    if (listenFd_) thread_ = std::thread([this] { serve(); });
  }
  ~PosixInstance() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // The socket goes before the lock: a later start that takes the lock finds no live socket.
    if (listenFd_) {
      listenFd_.reset();
      ::unlink(sockPath_.c_str());
    }
    lockFd_.reset();
  }
  void onPresent(std::function<void()> fn) override {
    std::lock_guard lk(mu_);
    fn_ = std::move(fn);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listenFd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      UniqueFd c(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) continue;
      // One short word from a local peer; never wait long for it.
      char buf[16] = {};
      pollfd q{c.get(), POLLIN, 0};
      ssize_t n = ::poll(&q, 1, 1000) > 0 ? ::read(c.get(), buf, sizeof buf - 1) : 0;
      c.reset();
      if (n > 0 && std::string_view(buf, static_cast<size_t>(n)) == "present\n") {
        std::function<void()> fn;
        {
          std::lock_guard lk(mu_);
          fn = fn_;
        }
        if (fn) fn();
      }
    }
  }

  UniqueFd lockFd_;
  UniqueFd listenFd_;
  std::string sockPath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::function<void()> fn_;
};

}  // namespace

std::unique_ptr<SingleInstance> singleInstance(std::chrono::milliseconds wait) {
  std::string dir = runtimeDir();
  // Without a place for the lock, this start runs unguarded.
  auto unguarded = [] { return std::make_unique<PosixInstance>(UniqueFd(), UniqueFd(), ""); };
  if (dir.empty()) return unguarded();
  std::string lockPath = joinPath(dir, std::string(kName) + ".lock");
  std::string sockPath = joinPath(dir, std::string(kName) + ".sock");
  UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return unguarded();
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Held by the open file itself, so it ends with the process however it ends.
    if (::fcntl(fd.get(), F_OFD_SETLK, &fl) == 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      fd.reset();
      askToPresent(sockPath);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // We hold the lock: a socket file left by a launcher that died is stale.
  ::unlink(sockPath.c_str());
  UniqueFd ls(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a;
  if (ls && socketAddress(sockPath, a)) {
    mode_t old = ::umask(0177);
    bool bound =
        ::bind(ls.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(ls.get(), 4) == 0;
    ::umask(old);
    if (!bound) ls.reset();
  } else {
    ls.reset();
  }
  return std::make_unique<PosixInstance>(std::move(fd), std::move(ls), sockPath);
}

}  // namespace ostrel
