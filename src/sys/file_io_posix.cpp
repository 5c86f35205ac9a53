/*
 * Implements the file helpers and the FileHandle wrapper over POSIX calls. The path-level queries
 * and removals each make their own system calls, while FileHandle owns one descriptor in h_, with
 * kInvalid meaning none. A handle comes from open, is used through read and writeAll, and is
 * closed by close, by move assignment or by the destructor. Every failure becomes an Error naming
 * the operation, the path and the system's error text.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/file_io.h"

namespace ostrel {
namespace {
// Builds the message as operation, path, then strerror text; e is passed in so errno is read
// before any later call can change it.
Error errnoError(const char* op, const std::string& path, int e) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(e));
}
}  // namespace

Result<FileInfo> fileInfo(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(errnoError("stat", path, errno));
  FileInfo fi;
  fi.regular = S_ISREG(st.st_mode);
  fi.dir = S_ISDIR(st.st_mode);
  fi.size = static_cast<int64_t>(st.st_size);
  // Whole seconds are scaled to nanoseconds and the nanosecond part is added, e.g. 2 s and 5 ns
  // give 2000000005.
  fi.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return fi;
}

std::map<std::string, int64_t> listFileSizes(const std::string& folder) {
  std::map<std::string, int64_t> out;
  DIR* d = ::opendir(folder.c_str());
  // A folder that cannot be opened yields an empty map, the same result as an empty folder.
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    struct stat st;
    // fstatat works relative to the open folder with AT_SYMLINK_NOFOLLOW, so a symbolic link is
    // judged as itself and never sized as its target; entries that fail to stat are skipped.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      out[e->d_name] = static_cast<int64_t>(st.st_size);
  }
  ::closedir(d);
  return out;
}

bool pathExists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool removeDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }
void clearReadOnly(const std::string&) {}  // rename replaces regardless of the file's mode

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    // The self check keeps self-assignment from closing its own descriptor; otherwise the old
    // descriptor is closed before the other's is taken.
    if (h_ != kInvalid) ::close(static_cast<int>(h_));
    h_ = o.h_;
    path_ = std::move(o.path_);
    // The source is left empty so its destructor does not close the descriptor now owned here.
    o.h_ = kInvalid;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (h_ != kInvalid) ::close(static_cast<int>(h_));
}

Result<FileHandle> FileHandle::open(const std::string& path, Mode mode) {
  int flags = O_CLOEXEC;
  if (mode == Mode::Read) flags |= O_RDONLY;
  else flags |= O_WRONLY | O_CREAT | (mode == Mode::Truncate ? O_TRUNC : O_APPEND);
  // The mode 0644 applies only when O_CREAT makes a new file; with O_APPEND every write lands at
  // the end.
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return fail(errnoError("open", path, errno));
#ifdef POSIX_FADV_SEQUENTIAL
  // The hint is advisory; its result is ignored.
  if (mode == Mode::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  FileHandle f;
  f.h_ = fd;
  f.path_ = path;
  return f;
}

Result<size_t> FileHandle::read(char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(static_cast<int>(h_), buf, n);
    // A signal interruption retries; otherwise one read's count is returned, which can be less
    // than n, with 0 meaning end of file.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errnoError("read", path_, errno));
    return static_cast<size_t>(r);
  }
}

Status FileHandle::writeAll(const char* data, size_t n) {
  while (n > 0) {
    ssize_t r = ::write(static_cast<int>(h_), data, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errnoError("write", path_, errno));
    // A write that makes no progress is reported as EIO instead of looping forever.
    if (r == 0) return fail(errnoError("write", path_, EIO));
    data += r;
    n -= static_cast<size_t>(r);
  }
  return ok();
}

Status FileHandle::close() {
  if (h_ == kInvalid) return ok();
  int fd = static_cast<int>(h_);
  // h_ is marked invalid before closing, so a later close or the destructor never closes the
  // descriptor twice, even when this close fails.
  h_ = kInvalid;
  // EINTR from close is reported as success.
  if (::close(fd) != 0 && errno != EINTR) return fail(errnoError("close", path_, errno));
  return ok();
}

}  // namespace ostrel
