/*
 * Reads the runtime's client-state entry from up to three registry locations, turns each into a
 * folder, a version and a DLL path, and keeps the newest one that meets the minimum version and
 * whose DLL file exists. It then loads that DLL and looks up its environment-creation export.
 * Version text is split into at most four numeric parts, so versions compare as numbers, not as
 * text.
 */
#include <windows.h>

#include <optional>
#include <vector>

#include "base/text.h"
#include "sys/registry.h"
#include "sys/webview2_runtime.h"
#include "sys/wide.h"

namespace ostrel {

namespace {
// The evergreen runtime's client id with the update service.
constexpr const char* kClientStateKey =
    "Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const char* kDllInFolder = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// Up to four non-negative parts; empty when the text is not a version.
std::vector<long> versionParts(const std::string& v) {
  // Example: "120.0.2210.91" gives {120, 0, 2210, 91}; "1..2", "1.2.", "a.1" and a fifth part each
  // give an empty result.
  std::vector<long> parts;
  // -1 means no digit has been seen yet in the current part, so a dot or the end of the text right
  // after a dot is rejected.
  long cur = -1;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      // Stops before the multiply, so a long run of digits cannot overflow a long.
      if (cur > 100000000) return {};
      cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
    } else if (c == '.' && cur >= 0 && parts.size() < 3) {
      parts.push_back(cur);
      cur = -1;
    } else {
      return {};
    }
  }
  if (cur < 0) return {};
  parts.push_back(cur);
  return parts;
}

// Trailing separators are dropped first, so "C:\rt\120.0.1\" gives "120.0.1".
std::string lastComponent(std::string p) {
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Null when the key cannot be opened or its "EBWebView" value is missing or empty.
std::optional<WebView2Runtime> fromEntry(reg::Root root, const std::string& path) {
  auto key = reg::openKey(root, path, reg::kQueryValue);
  if (!key) return std::nullopt;
  auto folder = reg::readString(*key, "EBWebView");
  if (!folder || folder->empty()) return std::nullopt;
  WebView2Runtime rt;
  rt.folder = *folder;
  while (!rt.folder.empty() && (rt.folder.back() == '\\' || rt.folder.back() == '/')) rt.folder.pop_back();
  // The folder is named after the version; "pv" says it when present.
  auto pv = reg::readString(*key, "pv");
  rt.version = pv && !pv->empty() ? *pv : lastComponent(rt.folder);
  rt.dll = rt.folder + "\\" + kDllInFolder;
  return rt;
}
}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
  auto pa = versionParts(a), pb = versionParts(b);
  // Two unparsable texts compare equal; a single unparsable one is the older.
  if (pa.empty() || pb.empty()) return pa.empty() == pb.empty() ? 0 : (pa.empty() ? -1 : 1);
  pa.resize(4, 0);
  pb.resize(4, 0);
  for (size_t i = 0; i < 4; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return 0;
}

Result<WebView2Runtime> findWebView2Runtime() {
  const std::pair<reg::Root, std::string> entries[] = {
      {reg::Root::LocalMachine, std::string("SOFTWARE\\WOW6432Node\\") + kClientStateKey},
      {reg::Root::LocalMachine, std::string("SOFTWARE\\") + kClientStateKey},
      {reg::Root::CurrentUser, std::string("SOFTWARE\\") + kClientStateKey},
  };
  std::optional<WebView2Runtime> best;
  for (auto& [root, path] : entries) {
    auto rt = fromEntry(root, path);
    // An unparsable version compares below the minimum, so it is skipped here too.
    if (!rt || compareVersions(rt->version, kMinWebView2Version) < 0) continue;
    DWORD attr = GetFileAttributesW(widen(rt->dll).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // The comparison is strict, so when versions are equal the entry listed earlier is kept.
    if (!best || compareVersions(rt->version, best->version) > 0) best = std::move(rt);
  }
  if (!best) return fail("no web view runtime installed");
  return *best;
}

Result<wv2::CreateEnvironmentFn> loadWebView2Runtime(const WebView2Runtime& rt) {
  // The runtime's own folder is searched for the DLL's dependencies.
  HMODULE m = LoadLibraryExW(widen(rt.dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return fail("load " + quote(rt.dll) + ": " + win32ErrorText(GetLastError()));
  auto fn = reinterpret_cast<wv2::CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(m, wv2::kCreateEnvironmentExport)));
  if (!fn) {
    // The module is released only on this path; a loaded runtime is never freed.
    FreeLibrary(m);
    return fail(quote(rt.dll) + " exports no " + wv2::kCreateEnvironmentExport);
  }
  return fn;
}

}  // namespace ostrel
