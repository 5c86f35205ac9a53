/*
 * Creates Windows shell shortcuts for the launcher. shortcutPaths asks the shell for the user's
 * Desktop and Programs folders and appends the fixed link name, leaving a field empty when a
 * folder is unavailable. createShortcut fills a ShellLink object and saves it through
 * IPersistFile, which needs COM initialized on the calling thread. notifyShortcutsChanged then
 * asks the shell to refresh.
 */
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
#include <wrl/client.h>

#include "base/paths.h"
#include "sys/file.h"
#include "sys/shortcut.h"
#include "sys/wide.h"

namespace ostrel {
namespace {
constexpr const char* kLinkName = "Ostrel Pyreclash.lnk";

std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &p)) && p) out = narrow(p);
  // Runs even when the lookup fails, since the caller must free the buffer either way; freeing
  // null does nothing.
  CoTaskMemFree(p);
  return out;
}
}  // namespace

ShortcutPaths shortcutPaths() {
  ShortcutPaths out;
  if (auto d = knownFolder(FOLDERID_Desktop); !d.empty()) out.desktop = joinPath(d, kLinkName);
  if (auto m = knownFolder(FOLDERID_Programs); !m.empty()) out.menu = joinPath(m, kLinkName);
  return out;
}

Status createShortcut(const std::string& link, const std::string& target, const std::string& args,
                      const std::string& workDir, const std::string& description) {
  Microsoft::WRL::ComPtr<IShellLinkW> sl;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(sl.GetAddressOf()))) ||
      !sl)
    return fail("IShellLink");
  std::wstring wTarget = widen(target);
  sl->SetPath(wTarget.c_str());
  sl->SetArguments(widen(args).c_str());
  sl->SetWorkingDirectory(widen(workDir).c_str());
  sl->SetDescription(widen(description).c_str());
  sl->SetIconLocation(wTarget.c_str(), 0);
  Microsoft::WRL::ComPtr<IPersistFile> pf;
  if (FAILED(sl.As(&pf)) || !pf) return fail("IPersistFile");
  (void)makeDirs(parentDir(link));
  // Only S_OK counts as success, and a parent folder that makeDirs could not create shows up here
  // as a failed save.
  if (pf->Save(widen(link).c_str(), TRUE) != S_OK) return fail("save shortcut");
  return ok();
}

void notifyShortcutsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace ostrel
