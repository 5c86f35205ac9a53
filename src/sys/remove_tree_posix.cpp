#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/remove_tree.h"
#include "sys/unique_handle.h"

namespace ostrel {
namespace {
constexpr int kMaxDepth = 256;
constexpr size_t kMaxEntries = 1000000;

// Works through descriptors of folders already opened without following links, so a folder
// swapped for a link while we work can never lead us out of the tree.
void emptyDir(int fd, int depth) {
  std::vector<std::string> names;
  {
    UniqueFd listFd(::dup(fd));
    if (!listFd) return;
    UniqueDir d(::fdopendir(listFd.get()));
    if (!d) return;
    (void)listFd.release();  // the listing owns the descriptor now
    while (dirent* e = ::readdir(d.get())) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      names.push_back(std::move(n));
      if (names.size() >= kMaxEntries) break;
    }
  }
  for (auto& n : names) {
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) {
        UniqueFd sub(::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub) emptyDir(sub.get(), depth + 1);
      }
      ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, n.c_str(), 0);  // a link goes itself, whatever it points to
    }
  }
}
}  // namespace

void removeTree(const std::string& folder) {
  {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    emptyDir(fd.get(), 0);
  }
  ::rmdir(folder.c_str());
}

}  // namespace ostrel
