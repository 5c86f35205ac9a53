// Windows tests: registers the stand-in web view runtime for the current user the way the
// runtime's installer registers the real one (its DLL at its place in a versioned runtime
// folder, and the client-state entry naming that folder), and removes the registration.
#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"
#include "base/paths.h"
#include "sys/registry.h"
#include "sys/wide.h"
#include "test_support.h"

namespace ostrel::test {

inline constexpr const char* kFakeRuntimeUserEntry =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Copies `dllSource` into `<dir>/runtime/120.0.1.0/EBWebView/x64/` and writes the entry.
inline Status installFakeRuntime(const std::string& dir, const std::string& dllSource) {
  std::string runtime = joinPath(dir, "runtime", "120.0.1.0");
  std::string dll = joinPath(runtime, "EBWebView", "x64", "EmbeddedBrowserWebView.dll");
  writeText(dll, "");
  if (!CopyFileW(widen(dllSource).c_str(), widen(dll).c_str(), FALSE)) return fail("copy the fake runtime");
  OSTREL_ASSIGN_OR_RETURN(reg::Key key, reg::createKey(reg::Root::CurrentUser, kFakeRuntimeUserEntry, reg::kWrite));
  OSTREL_TRY(reg::writeString(key, "EBWebView", runtime));
  OSTREL_TRY(reg::writeString(key, "pv", "120.0.1.0"));
  return ok();
}

// Removes the entry; the runtime is then unknown again.
inline void removeFakeRuntime() {
  ignoreResult(reg::deleteKeyTree(reg::Root::CurrentUser, kFakeRuntimeUserEntry), "absent is the goal");
}

}  // namespace ostrel::test
