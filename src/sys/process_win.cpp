/*
 * Windows counterparts that start programs with CreateProcessW in a new process group. The command
 * line comes from windowsCommandLine, standard output can go to an inheritable pipe, and a Unicode
 * environment block can be rebuilt. WinChild owns the process handle and the pipe's read end; it
 * stores no exit code but asks the handle on each wait. A detached start just drops the handles.
 */
#include <windows.h>

#include <map>
#include <thread>

#include "base/text.h"
#include "sys/process.h"
#include "sys/unique_handle.h"
#include "sys/wide.h"

namespace ostrel {
namespace {

class WinChild final : public ChildProcess {
 public:
  WinChild(HANDLE process, DWORD pid, UniqueWin32Handle out)
      : process_(process), pid_(pid), out_(std::move(out)) {}
  int64_t pid() const override { return pid_; }
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    // A negative timeout becomes 0, a single check; a very long one is capped so the wait stays
    // finite rather than INFINITE.
    DWORD ms = timeout.count() >= 0x7fffffff ? 0x7ffffffe
                                             : static_cast<DWORD>(std::max<int64_t>(timeout.count(), 0));
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    // A handle that cannot report its code yields -1.
    if (!GetExitCodeProcess(process_.get(), &code)) return -1;
    return static_cast<int>(code);
  }
  // The program ends with exit code 1.
  void terminate() override { TerminateProcess(process_.get(), 1); }
  std::string readOutput() override {
    std::string out;
    if (!out_) return out;
    char buf[65536];
    // ReadFile fails once every writer has closed the pipe, which ends the loop just as a
    // zero-byte read does.
    DWORD n = 0;
    while (ReadFile(out_.get(), buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    out_.reset();
    return out;
  }

 private:
  UniqueWin32Handle process_;
  DWORD pid_;
  UniqueWin32Handle out_;
};

// This process's environment block with `changes` applied (names compare without regard to
// case, as Windows does; an empty value removes the variable).
std::wstring environmentWith(const std::map<std::string, std::string>& changes) {
  std::map<std::wstring, std::wstring> vars;
  // If the environment cannot be read, the block holds only the changes.
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring kv = p;
      auto eq = kv.find(L'=', 1);  // names of drive variables begin with "="
      if (eq == std::wstring::npos) continue;
      vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (auto& [k, v] : changes) {
    std::wstring wk = widen(k);
    // Any existing spelling of the name is removed regardless of case, then the caller's spelling
    // is stored.
    std::erase_if(vars, [&](auto& kv) { return _wcsicmp(kv.first.c_str(), wk.c_str()) == 0; });
    if (!v.empty()) vars[wk] = widen(v);
  }
  std::wstring out;
  // The map keeps names sorted. Each entry ends in NUL and an extra NUL closes the block, so a
  // non-empty change set never yields an empty string.
  for (auto& [k, v] : vars) out += k + L"=" + v + L'\0';
  out += L'\0';
  return out;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const std::string& workDir) {
  return startProcess(exe, args, ProcessOptions{workDir, {}, false});
}

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& exe,
                                                   const std::vector<std::string>& args,
                                                   const ProcessOptions& options) {
  const std::string& workDir = options.workDir;
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  // The exe is also argument zero, quoted like the rest; app names the file directly, so no search
  // path is involved.
  std::wstring cmd = widen(windowsCommandLine(all));
  std::wstring app = widen(exe);
  std::wstring dir = widen(workDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  UniqueWin32Handle readEnd, writeEnd;
  if (options.captureOutput) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) {
      DWORD e = GetLastError();
      return fail(ErrorKind::Io, strf("start %s: %s", quote(exe).c_str(), win32ErrorText(e).c_str()));
    }
    readEnd.reset(rd);
    writeEnd.reset(wr);
    // Only the write end is inheritable, so the program cannot hold the read end open.
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    // STARTF_USESTDHANDLES takes all three handles, so error and input are passed on from this
    // process.
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  std::wstring env;
  if (!options.env.empty()) env = environmentWith(options.env);
  PROCESS_INFORMATION pi{};
  // The program's own process group: it lives on after the launcher. Handles are inherited
  // only when its output is captured (the pipe's write end is the one inheritable handle).
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, options.captureOutput ? TRUE : FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                      env.empty() ? nullptr : env.data(), dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    DWORD e = GetLastError();
    return fail(ErrorKind::Io, strf("start %s: %s", quote(exe).c_str(), win32ErrorText(e).c_str()));
  }
  // Wrapping the thread handle closes it; only the process handle is kept.
  UniqueWin32Handle thread(pi.hThread);
  writeEnd.reset();  // the program holds its copy; the pipe ends when the program closes it
  return std::unique_ptr<ChildProcess>(new WinChild(pi.hProcess, pi.dwProcessId, std::move(readEnd)));
}

Status startDetached(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& workDir) {
  auto child = startProcess(exe, args, workDir);
  if (!child) return fail(child.error());
  return ok();  // closing the handle does not affect the program
}

void ensureExecutable(const std::string&) {}

int64_t currentPid() { return static_cast<int64_t>(GetCurrentProcessId()); }

std::string selfPath() {
  // 32768 wide characters is the longest path Windows allows; a result that fills the buffer may
  // be truncated, so nothing is returned.
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return narrow(buf);
}

}  // namespace ostrel
