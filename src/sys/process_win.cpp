#include <windows.h>

#include "base/text.h"
#include "sys/process.h"
#include "sys/unique_handle.h"
#include "sys/wide.h"

namespace ostrel {
namespace {

class WinChild final : public ChildProcess {
 public:
  WinChild(HANDLE process, DWORD pid) : process_(process), pid_(pid) {}
  int64_t pid() const override { return pid_; }
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    DWORD ms = timeout.count() >= 0x7fffffff ? 0x7ffffffe : static_cast<DWORD>(std::max<int64_t>(timeout.count(), 0));
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return -1;
    return static_cast<int>(code);
  }

 private:
  UniqueWin32Handle process_;
  DWORD pid_;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe, const std::vector<std::string>& args,
                                                   const std::string& workDir) {
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  std::wstring cmd = widen(windowsCommandLine(all));
  std::wstring app = widen(exe);
  std::wstring dir = widen(workDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program's own process group and no inherited handles: it lives on after the launcher.
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    DWORD e = GetLastError();
    return fail(strf("start %s: %s", quote(exe).c_str(), win32ErrorText(e).c_str()));
  }
  UniqueWin32Handle thread(pi.hThread);  // not needed: closed at once
  return std::unique_ptr<ChildProcess>(new WinChild(pi.hProcess, pi.dwProcessId));
}

Status startDetached(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir) {
  auto child = startProcess(exe, args, workDir);
  if (!child) return fail(child.error());
  return ok();  // closing the handle does not affect the program
}

void ensureExecutable(const std::string&) {}

int64_t currentPid() { return static_cast<int64_t>(GetCurrentProcessId()); }

std::string selfPath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return narrow(buf);
}

}  // namespace ostrel
