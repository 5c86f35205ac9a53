// The single-instance guard on Linux: an exclusive lock (open-file-description lock) on a file in the runtime folder, and a local
// socket beside it through which a later start asks the first to present its window.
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
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const char msg[] = "present\n";
    (void)!::write(fd, msg, sizeof msg - 1);
  }
  ::close(fd);
}

class PosixInstance final : public SingleInstance {
 public:
  PosixInstance(int lockFd, int listenFd, std::string sockPath)
      : lockFd_(lockFd), listenFd_(listenFd), sockPath_(std::move(sockPath)) {
    if (listenFd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~PosixInstance() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
      ::close(listenFd_);
      ::unlink(sockPath_.c_str());
    }
    ::close(lockFd_);
  }
  void onPresent(std::function<void()> fn) override {
    std::lock_guard lk(mu_);
    fn_ = std::move(fn);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // One short word from a local peer; never wait long for it.
      char buf[16] = {};
      pollfd q{c, POLLIN, 0};
      ssize_t n = ::poll(&q, 1, 1000) > 0 ? ::read(c, buf, sizeof buf - 1) : 0;
      ::close(c);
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

  int lockFd_;
  int listenFd_;
  std::string sockPath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::function<void()> fn_;
};

}  // namespace

std::unique_ptr<SingleInstance> singleInstance(std::chrono::milliseconds wait) {
  std::string dir = runtimeDir();
  if (dir.empty()) return std::make_unique<PosixInstance>(::open("/dev/null", O_RDONLY | O_CLOEXEC), -1, "");
  std::string lockPath = joinPath(dir, std::string(kName) + ".lock");
  std::string sockPath = joinPath(dir, std::string(kName) + ".sock");
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::make_unique<PosixInstance>(::open("/dev/null", O_RDONLY | O_CLOEXEC), -1, "");
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Held by the open file itself, so it ends with the process however it ends.
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      askToPresent(sockPath);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // We hold the lock: a socket file left by a launcher that died is stale.
  ::unlink(sockPath.c_str());
  int ls = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  if (ls >= 0 && socketAddress(sockPath, a)) {
    mode_t old = ::umask(0177);
    bool bound = ::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(ls, 4) == 0;
    ::umask(old);
    if (!bound) {
      ::close(ls);
      ls = -1;
    }
  } else if (ls >= 0) {
    ::close(ls);
    ls = -1;
  }
  return std::make_unique<PosixInstance>(fd, ls, sockPath);
}

}  // namespace ostrel
