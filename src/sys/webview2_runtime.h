// Finding and loading the installed web view runtime without the SDK's loader: its
// client-state registry entry names the folder and version, the folder holds the
// embedded-browser DLL, and the DLL exports the environment-creation function.
#pragma once
#ifdef _WIN32

#include <string>

#include "base/error.h"
#include "sys/webview2_abi.h"

namespace ostrel {

struct WebView2Runtime {
  std::string version;  // e.g. "120.0.2210.91"
  std::string folder;   // the runtime's version folder
  std::string dll;      // <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
};

// The oldest runtime version whose interfaces match our declarations.
inline constexpr const char* kMinWebView2Version = "86.0.616.0";

// The newest usable runtime among the per-machine (both registry views) and per-user
// entries: a version at least kMinWebView2Version and a DLL that exists. An error naming
// what was looked at when there is none.
Result<WebView2Runtime> findWebView2Runtime();

// -1, 0 or 1 as dotted version `a` is older, equal or newer than `b`; a text that is not
// a dotted number list is older than every version.
int compareVersions(const std::string& a, const std::string& b);

// The runtime's DLL loaded and its creation function; the module stays loaded for the life
// of the process (the browser's objects live in it).
Result<wv2::CreateEnvironmentFn> loadWebView2Runtime(const WebView2Runtime& rt);

}  // namespace ostrel

#endif  // _WIN32
