/*
 * Lexical path handling for the platform's separator and case rules. cleanPath is the core, and
 * the joining, splitting and comparing helpers pass their input through it, so they share its
 * handling of "." and "..", doubled separators and Windows drive and UNC prefixes. Nothing here
 * reads the file system.
 */
#include "base/paths.h"

#include <vector>

#include "base/text.h"

namespace ostrel {

namespace {
bool isSep(char c) { return c == '/' || (kWindows && c == '\\'); }
}  // namespace

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  std::string prefix;  // volume ("C:" or "\\server\share") plus root separator
  size_t i = 0;
  if constexpr (kWindows) {
    if (p.size() >= 2 && p[1] == ':') {
      prefix = std::string(p.substr(0, 2));
      i = 2;
    } else if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) {
      prefix = "\\\\";
      i = 2;
    }
  }
  bool rooted = i < p.size() && isSep(p[i]);
  if (rooted) {
    // A UNC prefix already ends in two separators, so no third is added; on POSIX "/a" gets the
    // prefix "/".
    if (prefix != "\\\\") prefix += kPathSep;
    while (i < p.size() && isSep(p[i])) ++i;
  }
  std::vector<std::string_view> parts;
  while (i < p.size()) {
    size_t j = i;
    while (j < p.size() && !isSep(p[j])) ++j;
    std::string_view seg = p.substr(i, j - i);
    if (seg == "." || seg.empty()) {
    } else if (seg == "..") {
      // ".." removes the previous name. At the root it is dropped ("/../x" gives "/x"); in a
      // relative path, leading ones are kept ("../a/../.." gives "../..").
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    i = j;
    while (i < p.size() && isSep(p[i])) ++i;
  }
  std::string out = prefix;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += kPathSep;
    out += parts[k];
  }
  // A path of only "." segments, such as "./.", cleans to ".".
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  // An absolute b is not special: on POSIX "/x" and "/y" join to "/x/y".
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s += kPathSep;
  s += b;
  return cleanPath(s);
}

std::string joinRel(std::string_view dir, std::string_view rel) {
  std::string r(rel);
  for (auto& c : r)
    if (c == '/') c = kPathSep;
  return joinPath(dir, r);
}

std::string parentDir(std::string_view p) {
  // The parent is the cleaned path up to its last separator, cleaned again: "a/b/c" gives "a/b",
  // "/a" gives "/", and a single name gives ".".
  std::string c = cleanPath(p);
  size_t k = c.size();
  while (k > 0 && !isSep(c[k - 1])) --k;
  if (k == 0) return ".";
  std::string head = c.substr(0, k);
  return cleanPath(head);
}

std::string baseName(std::string_view p) {
  std::string c = cleanPath(p);
  // Takes what follows the last separator of the cleaned path, so "a/b/" gives "b" and "/" gives
  // an empty text.
  size_t k = c.size();
  while (k > 0 && !isSep(c[k - 1])) --k;
  return c.substr(k);
}

bool isAbsPath(std::string_view p) {
  if constexpr (kWindows) {
    // On Windows only drive paths like "C:\x" and paths starting with two separators count; "C:x"
    // and "\x" do not, and the POSIX test is never reached.
    if (p.size() >= 3 && p[1] == ':' && isSep(p[2])) return true;
    return p.size() >= 2 && isSep(p[0]) && isSep(p[1]);
  }
  return !p.empty() && p[0] == '/';
}

std::filesystem::path fsPath(std::string_view utf8) {
  // Going through char8_t makes the bytes read as UTF-8, not in the narrow code page.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string pathText(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

bool samePathText(std::string_view a, std::string_view b) {
  std::string ca = cleanPath(a), cb = cleanPath(b);
  // equalFold folds only ASCII, Latin-1, Greek and Cyrillic letters; other letters differing only
  // in case compare unequal.
  if (kCaseInsensitivePaths) return equalFold(ca, cb);
  return ca == cb;
}

}  // namespace ostrel
