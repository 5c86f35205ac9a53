/*
 * Deletes a folder tree through Win32 path calls. removeTree checks that the root is a real folder
 * and not a reparse point. emptyDir then lists each folder, re-reads every entry's attributes, and
 * recurses into plain subfolders up to kMaxDepth. Junctions and symbolic links go to removeLink,
 * so their targets are never entered.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "sys/remove_tree.h"
#include "sys/wide.h"

namespace ostrel {
namespace {
constexpr int kMaxDepth = 256;
constexpr size_t kMaxEntries = 1000000;

// INVALID_FILE_ATTRIBUTES is tested first because it has every bit set, the reparse bit included.
bool isLinkAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT); }

// Removes one entry that is a junction or symbolic link: the link itself, never its target.
void removeLink(const std::wstring& p, DWORD a) {
  if (a & FILE_ATTRIBUTE_DIRECTORY)
    RemoveDirectoryW(p.c_str());
  else
    DeleteFileW(p.c_str());
}

void emptyDir(const std::wstring& dir, int depth) {
  struct Entry {
    std::wstring name;
    DWORD attr;
  };
  std::vector<Entry> entries;
  WIN32_FIND_DATAW fd;
  HANDLE h =
      FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    entries.push_back({n, fd.dwFileAttributes});
  } while (entries.size() < kMaxEntries && FindNextFileW(h, &fd));
  FindClose(h);
  for (auto& e : entries) {
    std::wstring p = dir + L"\\" + e.name;
    // Asked again right before acting: the listing may be stale.
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) continue;
    // If either the listed or the fresh attributes mark a reparse point, the entry is treated as a
    // link.
    if (isLinkAttr(a) || isLinkAttr(e.attr)) {
      removeLink(p, a);
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < kMaxDepth) emptyDir(p, depth + 1);
      RemoveDirectoryW(p.c_str());
    } else {
      // DeleteFileW fails on read-only files, so the flag is cleared first.
      if (a & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(p.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      DeleteFileW(p.c_str());
    }
  }
}
}  // namespace

void removeTree(const std::string& folder) {
  std::wstring w = widen(folder);
  while (!w.empty() && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || isLinkAttr(a) || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;
  emptyDir(w, 0);
  RemoveDirectoryW(w.c_str());
}

}  // namespace ostrel
