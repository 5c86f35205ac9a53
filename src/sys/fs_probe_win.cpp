/*
 * Windows versions of the probes: file attributes answer the hidden and reparse-point questions,
 * an open that shares nothing reveals another holder, and free space counts only what this user
 * may use.
 */
#include <windows.h>

#include "base/paths.h"
#include "sys/file.h"
#include "sys/fs_probe.h"
#include "sys/wide.h"

namespace ostrel {

void hideFile(const std::string& path) {
  std::wstring w = widen(path);
  DWORD a = GetFileAttributesW(w.c_str());
  // Unreadable attributes or an already hidden file leave it untouched; its other attributes are
  // kept.
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_HIDDEN))
    SetFileAttributesW(w.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
}

bool isReparsePoint(const std::string& path) {
  DWORD a = GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool fileInUse(const std::string& path) {
  UniqueWin32Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  // The open succeeded, so nobody holds the file; any failure but a sharing violation, such as
  // missing or denied, counts as not in use.
  if (h) return false;
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::optional<int64_t> freeSpace(const std::string& path) {
  std::string cur = cleanPath(path);
  for (int guard = 0; guard < 4096 && !pathExists(cur); ++guard) {
    std::string parent = parentDir(cur);
    if (parent == cur) return std::nullopt;
    cur = parent;
  }
  if (!pathExists(cur)) return std::nullopt;
  ULARGE_INTEGER avail, total, totalFree;
  if (!GetDiskFreeSpaceExW(widen(cur).c_str(), &avail, &total, &totalFree)) return std::nullopt;
  return static_cast<int64_t>(avail.QuadPart);
}

}  // namespace ostrel
