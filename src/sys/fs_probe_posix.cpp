// Linux counterparts of the Windows probes: a symbolic link is the reparse point, "in use"
// is another open descriptor, free space comes from statvfs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/paths.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "sys/unique_handle.h"

namespace ostrel {
namespace {

bool sameFile(const std::string& link, dev_t dev, ino_t ino) {
  struct stat st;
  return ::stat(link.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Looks through every process's open descriptors and executable for the file. Used when a
// lease cannot be asked for (a file of another owner, a file system without leases).
bool openByAnyProcess(dev_t dev, ino_t ino) {
  UniqueDir proc(::opendir("/proc"));
  if (!proc) return false;
  while (dirent* e = ::readdir(proc.get())) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string base = std::string("/proc/") + e->d_name;
    if (sameFile(base + "/exe", dev, ino)) return true;
    UniqueDir fds(::opendir((base + "/fd").c_str()));
    if (!fds) continue;
    while (dirent* f = ::readdir(fds.get())) {
      if (f->d_name[0] == '.') continue;
      if (sameFile(base + "/fd/" + f->d_name, dev, ino)) return true;
    }
  }
  return false;
}

}  // namespace

void hideFile(const std::string&) {}  // the installer's folder name starts with a dot

bool isReparsePoint(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool fileInUse(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A write lease is granted only while no other descriptor (or mapping) holds the file.
  if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  int e = errno;
  fd.reset();
  if (e == EAGAIN || e == EBUSY) return true;
  return openByAnyProcess(st.st_dev, st.st_ino);
}

std::optional<int64_t> freeSpace(const std::string& path) {
  std::string cur = cleanPath(path);
  for (int guard = 0; guard < 4096 && !pathExists(cur); ++guard) {
    std::string parent = parentDir(cur);
    if (parent == cur) return std::nullopt;
    cur = parent;
  }
  struct statvfs sv;
  if (::statvfs(cur.c_str(), &sv) != 0) return std::nullopt;
  return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

}  // namespace ostrel
