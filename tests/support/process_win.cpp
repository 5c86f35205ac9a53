/*
 * Starts a child with CreateProcessW and an environment built from this process's own with
 * overrides applied. Standard output goes to an inheritable pipe that a thread drains while the
 * parent waits with a timeout. On timeout the child is terminated. Standard error and input are
 * passed through from this process.
 */
#include <windows.h>

#include <thread>

#include "sys/wide.h"
#include "test_support.h"

namespace ostrel::test {
namespace {
// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quoteArg(const std::wstring& a) {
  // An argument without spaces, tabs or quotes passes unchanged; an empty one becomes "".
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  // A quote gets an escaping backslash: he"y becomes "he\"y". Trailing backslashes are doubled
  // before the closing quote, so "a b\" comes out as "a b\\"".
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  out += L'"';
  return out;
}
}  // namespace

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, std::chrono::seconds timeout) {
  ProcessResult res;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return res;
  // The read end is made non-inheritable so the child holds only the write end; the reader then
  // sees the pipe end when the child exits.
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);

  // Environment block: ours with the overrides applied.
  std::map<std::wstring, std::wstring> vars;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated NAME=VALUE strings ending with an empty one. The '='
  // search starts at index 1 because some names begin with '='.
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring kv = p;
    auto eq = kv.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  for (auto& [k, v] : env) {
    std::wstring wk = widen(k);
    for (auto it = vars.begin(); it != vars.end();) {
      // Windows variable names ignore case, so every case variant of an override is removed; an
      // empty value leaves it removed.
      if (_wcsicmp(it->first.c_str(), wk.c_str()) == 0) it = vars.erase(it);
      else ++it;
    }
    if (!v.empty()) vars[wk] = widen(v);
  }
  std::wstring envBlock;
  // Each entry ends in NUL, and one more NUL ends the block.
  for (auto& [k, v] : vars) envBlock += k + L"=" + v + L'\0';
  envBlock += L'\0';

  std::wstring cmd = quoteArg(widen(exe));
  for (auto& a : args) cmd += L" " + quoteArg(widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  // Handle inheritance passes wr to the child; CREATE_UNICODE_ENVIRONMENT is required because the
  // block is wide.
  BOOL ok = CreateProcessW(widen(exe).c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           envBlock.data(), nullptr, &si, &pi);
  // The parent's copy of the write end must close, or ReadFile would never see the pipe end.
  CloseHandle(wr);
  if (!ok) {
    CloseHandle(rd);
    return res;
  }
  std::string out;
  // Draining beside the wait keeps a full pipe from blocking the child.
  std::thread reader([&] {
    char buf[65536];
    DWORD n;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  });
  DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout.count() * 1000));
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);
    // After termination the exit code is the 1 passed to TerminateProcess, once the child has
    // ended.
    WaitForSingleObject(pi.hProcess, 5000);
    res.timedOut = true;
  }
  reader.join();
  CloseHandle(rd);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  res.exitCode = static_cast<int>(code);
  res.out = std::move(out);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return res;
}

}  // namespace ostrel::test

namespace ostrel::test {
void setEnvVar(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : widen(value).c_str());
}
Status makeSymlink(const std::string& target, const std::string& link, bool dir) {
  DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(), flags))
    return fail("symlink " + link + ": " + win32ErrorText(GetLastError()));
  DWORD a = GetFileAttributesW(widen(link).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
    return fail("symbolic links cannot be made on this system");
  return ok();
}

}  // namespace ostrel::test
