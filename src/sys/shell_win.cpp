/*
 * Windows desktop services. openURL and openFolder pass their argument to ShellExecuteW, and
 * openURL filters it first through allowedLink. pickFolder runs the shell's file-open dialog in
 * folder mode, starting at the nearest existing folder, and returns the chosen file-system path as
 * UTF-8. COM objects are held in ComPtr, so each early return releases them.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <filesystem>

#include "base/paths.h"
#include "sys/shell_win.h"
#include "sys/wide.h"

using Microsoft::WRL::ComPtr;

namespace ostrel {

bool allowedLink(const std::string& link) {
  for (const char* p : {"https://", "http://", "mailto:"})
    if (link.starts_with(p)) return true;
  return false;
}

void WinShell::openURL(const std::string& link) {
  if (!allowedLink(link)) return;
  ShellExecuteW(nullptr, L"open", widen(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void WinShell::openFolder(const std::string& path) {
  // No prefix filter here: the path is passed as given.
  ShellExecuteW(nullptr, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {
// The nearest existing folder at or above `initial`; empty when none (an unknown drive).
std::string nearestExisting(const std::string& initial) {
  std::string p = cleanPath(initial);
  // Bounded to 256 steps, and stops once parentDir returns its input; with no existing folder the
  // result is empty.
  for (int i = 0; i < 256 && !p.empty(); ++i) {
    std::error_code ec;
    // The error_code overload makes an access error count as "does not exist" instead of throwing.
    if (std::filesystem::exists(fsPath(p), ec)) return p;
    std::string up = parentDir(p);
    if (up == p) break;
    p = up;
  }
  return {};
}
}  // namespace

std::string WinShell::pickFolder(const std::string& title, const std::string& initial) {
  ComPtr<IFileOpenDialog> dlg;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(dlg.GetAddressOf()))) ||
      !dlg)
    return {};
  FILEOPENDIALOGOPTIONS opts = 0;
  dlg->GetOptions(&opts);
  // Keeps the dialog's own options and adds folder mode; FOS_FORCEFILESYSTEM lets
  // SIGDN_FILESYSPATH below yield a real path.
  dlg->SetOptions(opts | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dlg->SetTitle(widen(title).c_str());
  if (!initial.empty()) {
    std::string start = nearestExisting(initial);
    ComPtr<IShellItem> folder;
    if (!start.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(widen(start).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.GetAddressOf()))) &&
        folder)
      dlg->SetFolder(folder.Get());
  }
  // Show returns a value other than S_OK on cancel, which gives an empty result.
  if (dlg->Show(static_cast<HWND>(owner_)) != S_OK) return {};
  ComPtr<IShellItem> item;
  if (FAILED(dlg->GetResult(item.GetAddressOf())) || !item) return {};
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
  std::string out = narrow(path);
  // GetDisplayName allocates the text with the COM allocator, so it is freed here after being
  // copied.
  CoTaskMemFree(path);
  return out;
}

}  // namespace ostrel
