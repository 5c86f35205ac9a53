#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sys/file.h"
#include "sys/os_error.h"

namespace ostrel {

Error errnoError(std::string_view op, const std::string& path, int e) {
  ErrorKind kind = (e == ENOSPC || e == EDQUOT) ? ErrorKind::NoSpace : ErrorKind::Io;
  return Error(kind, std::string(op) + " " + path + ": " + std::strerror(e));
}

namespace {

FileInfo infoOf(const struct stat& st) {
  FileInfo fi;
  fi.regular = S_ISREG(st.st_mode);
  fi.dir = S_ISDIR(st.st_mode);
  fi.size = static_cast<int64_t>(st.st_size);
  fi.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  fi.links = static_cast<int64_t>(st.st_nlink);
  return fi;
}

// Opens without following a link at the name and without blocking on a FIFO, then keeps
// the descriptor only for a regular file (plain: also one link). O_NONBLOCK is dropped
// again: it means nothing for regular files but reads the same everywhere.
// `size`, when given, receives the file's length.
Result<UniqueFd> openRegular(const std::string& path, int flags, bool plain, int64_t* size = nullptr) {
  UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd) return fail(errnoError("open", path, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(errnoError("stat", path, errno));
  if (size) *size = static_cast<int64_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) return fail("open " + path + ": not a regular file");
  if (plain && st.st_nlink != 1) return fail("open " + path + ": a file with other links");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Status writeAllFd(int fd, const std::string& path, const char* data, size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, data, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errnoError("write", path, errno));
    if (r == 0) return fail(errnoError("write", path, EIO));
    data += r;
    n -= static_cast<size_t>(r);
  }
  return ok();
}

}  // namespace

std::optional<AppendFile> AppendFile::open(const std::string& path, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd) return std::nullopt;
  return AppendFile(std::move(fd));
}

void AppendFile::write(std::string_view s) { (void)writeAllFd(h_.get(), "", s.data(), s.size()); }

Result<std::string> readFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(errnoError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errnoError("read", path, errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errnoError("rename", from, errno));
  return ok();
}

Status makeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail("mkdir " + path + ": " + ec.message());
  return ok();
}

Status makeRealDir(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ok();
    if (::unlink(path.c_str()) != 0) return fail(errnoError("remove", path, errno));
  }
  return makeDirs(path);
}

Result<FileInfo> fileInfo(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(errnoError("stat", path, errno));
  return infoOf(st);
}

bool plainFile(const std::string& path) { return plainFileSize(path) >= 0; }

int64_t plainFileSize(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::map<std::string, int64_t> listFileSizes(const std::string& folder) {
  std::map<std::string, int64_t> out;
  UniqueDir d(::opendir(folder.c_str()));
  if (!d) return out;
  while (dirent* e = ::readdir(d.get())) {
    struct stat st;
    if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 1)
      out[e->d_name] = static_cast<int64_t>(st.st_size);
  }
  return out;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool removeDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }
void clearReadOnly(const std::string&) {}  // rename replaces regardless of the file's mode

Result<FileHandle> FileHandle::open(const std::string& path, Mode mode) {
  FileHandle f;
  f.path_ = path;
  if (mode == Mode::Read) {
    int64_t size = 0;
    OSTREL_ASSIGN_OR_RETURN(f.h_, openRegular(path, O_RDONLY, false, &size));
#ifdef POSIX_FADV_SEQUENTIAL
    // A file within the default read-ahead is read whole by it anyway: the hint would be a
    // call per small file for nothing.
    constexpr int64_t kHintFrom = 256 << 10;
    if (size > kHintFrom) ::posix_fadvise(f.h_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  } else if (mode == Mode::Truncate) {
    // A new file; whatever sat at the name goes first (a link itself, never its target).
    // An exclusive create makes a regular file of one link, so it needs no checks after, and
    // the usual missing name costs no removal.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::open(path.c_str(), kCreate, 0644));
    if (!fd && errno == EEXIST) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(errnoError("remove", path, errno));
      fd = UniqueFd(::open(path.c_str(), kCreate, 0644));
    }
    if (!fd) return fail(errnoError("open", path, errno));
    f.h_ = std::move(fd);
  } else {
    OSTREL_ASSIGN_OR_RETURN(f.h_, openRegular(path, O_WRONLY | O_CREAT | O_APPEND, true));
  }
  return f;
}

Result<FileInfo> FileHandle::info() const {
  struct stat st;
  if (::fstat(h_.get(), &st) != 0) return fail(errnoError("stat", path_, errno));
  return infoOf(st);
}

Result<size_t> FileHandle::read(char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(h_.get(), buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errnoError("read", path_, errno));
    return static_cast<size_t>(r);
  }
}

Status FileHandle::writeAll(const char* data, size_t n) { return writeAllFd(h_.get(), path_, data, n); }

Status FileHandle::close() {
  if (!h_) return ok();
  if (!h_.close() && errno != EINTR) return fail(errnoError("close", path_, errno));
  return ok();
}

Result<std::optional<FileLock>> FileLock::tryLock(const std::string& path) {
  auto fd = openRegular(path, O_RDWR | O_CREAT, false);
  if (!fd) {
    // A link or other non-file holds the name: it goes, never followed.
    ::unlink(path.c_str());
    OSTREL_ASSIGN_OR_RETURN(fd, openRegular(path, O_RDWR | O_CREAT, false));
  }
  // An open-file-description lock: a second open, in this process or another, is refused
  // while the first is held (a classic record lock would let this process lock twice).
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd->get(), F_OFD_SETLK, &fl) == 0) return std::optional<FileLock>(FileLock(std::move(*fd)));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return std::optional<FileLock>();
    return fail(errnoError("lock", path, errno));
  }
}

}  // namespace ostrel
