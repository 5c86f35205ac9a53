// The portable half of the probes: walks over paths built on the per-platform primitives.
#include <filesystem>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {

// Answers whether a file can be created in folder without leaving traces. Missing levels are
// recorded from the deepest up, the folder is made, and a probe file is created and removed. Then
// each level that was made is removed again.
bool canWrite(const std::string& folder) {
  std::string cur = cleanPath(folder);
  std::vector<std::string> created;  // folders that did not exist, deepest first
  while (!pathExists(cur)) {
    std::string parent = parentDir(cur);
    // A root that does not exist, where parentDir returns its input, means nothing can be made.
    if (parent == cur) return false;
    created.push_back(cur);
    cur = parent;
  }
  bool okay = false;
  std::error_code ec;
  std::filesystem::create_directories(fsPath(folder), ec);
  // An error from create_directories is ignored when the folder is there anyway.
  if (!ec || std::filesystem::is_directory(fsPath(folder))) {
    std::string probe = joinPath(folder, ".ostrel-write-test");
    // Truncate first removes whatever is at the name, so a leftover probe file there does not
    // decide the answer.
    auto f = FileHandle::open(probe, FileHandle::Mode::Truncate);
    if (f) {
      okay = true;
      ignoreResult(f->close(), "creating the file answers the question; nothing was written");
      removeFile(probe);
    }
  }
  // Deepest first, so each parent is empty by the time its turn comes; removeDir leaves any level
  // that still holds other entries.
  for (auto& d : created) removeDir(d);
  return okay;
}

namespace {
bool insideRoot(const std::string& prefix, const std::string& path) {
  // True only for a path strictly longer than prefix that starts with it, compared without case
  // where paths are case-insensitive; prefix ends in a separator, so /a/bc is not inside /a/b.
  if (path.size() <= prefix.size()) return false;
  std::string head = path.substr(0, prefix.size());
  return kCaseInsensitivePaths ? equalFold(head, prefix) : head == prefix;
}
std::string rootPrefix(const std::string& root) {
  std::string prefix = cleanPath(root);
  // A trailing separator is added once, e.g. /data becomes /data/.
  if (prefix.empty() || prefix.back() != kPathSep) prefix += kPathSep;
  return prefix;
}
}  // namespace

bool linkOnPath(const std::string& root, const std::string& path) {
  const std::string prefix = rootPrefix(root);
  std::string cur = cleanPath(path);
  // A path outside root, or root itself, counts as having a link, so callers stop.
  if (!insideRoot(prefix, cur)) return true;
  // The path itself is not checked, only the folders between it and root; root is excluded.
  cur = parentDir(cur);
  // The guard caps the walk at 4096 levels.
  for (int guard = 0; guard < 4096 && insideRoot(prefix, cur); ++guard) {
    if (isReparsePoint(cur)) return true;
    std::string parent = parentDir(cur);
    if (parent == cur) break;
    cur = parent;
  }
  return false;
}

void removeEmptyParents(const std::string& root, const std::string& folder) {
  std::string r = cleanPath(root);
  std::string cur = cleanPath(folder);
  std::string prefix = r;
  if (prefix.empty() || prefix.back() != kPathSep) prefix += kPathSep;
  // Behind a linked folder the empty folders are not ours to remove.
  if (linkOnPath(root, cur)) return;
  for (int guard = 0; guard < 4096; ++guard) {
    // Stops at root itself, at a path outside it, at a reparse point, or at the first folder
    // removeDir refuses, such as one that is not empty.
    if (cur.size() <= r.size()) return;
    std::string head = cur.substr(0, prefix.size());
    bool inside = kCaseInsensitivePaths ? equalFold(head, prefix) : head == prefix;
    if (!inside) return;
    if (isReparsePoint(cur)) return;
    if (!removeDir(cur)) return;
    cur = parentDir(cur);
  }
}

void cleanDir(const std::string& folder) {
  // A linked folder is left whole; only regular files directly inside it, never links or
  // subfolders, are removed.
  if (isReparsePoint(folder)) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(fsPath(folder), ec);
  if (ec) return;
  // Names are collected before any removal, so deleting does not disturb the directory iteration.
  std::vector<std::string> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An iteration error ends the listing, but the files found so far are still removed.
    if (ec) break;
    std::error_code sec;
    if (it->is_regular_file(sec) && !it->is_symlink(sec)) files.push_back(pathText(it->path()));
  }
  for (auto& f : files) removeFile(f);
}

}  // namespace ostrel
