#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/remove_tree.h"

namespace ostrel {
namespace {
constexpr int kMaxDepth = 256;
constexpr size_t kMaxEntries = 1000000;

// Works through descriptors of folders already opened without following links, so a folder
// swapped for a link while we work can never lead us out of the tree.
void emptyDir(int fd, int depth) {
  int listFd = ::dup(fd);
  if (listFd < 0) return;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    names.push_back(std::move(n));
    if (names.size() >= kMaxEntries) break;
  }
  ::closedir(d);
  for (auto& n : names) {
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) {
        int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          emptyDir(sub, depth + 1);
          ::close(sub);
        }
      }
      ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, n.c_str(), 0);  // a link goes itself, whatever it points to
    }
  }
}
}  // namespace

void removeTree(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  emptyDir(fd, 0);
  ::close(fd);
  ::rmdir(folder.c_str());
}

}  // namespace ostrel
