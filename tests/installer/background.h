// Starts a helper program in the background and ends it (by its own id) when done.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "sys/wide.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace ostrel::test {

class Background {
 public:
  Background(const std::string& exe, const std::vector<std::string>& args) {
#ifdef _WIN32
    std::wstring cmd = L"\"" + widen(exe) + L"\"";
    for (auto& a : args) cmd += L" \"" + widen(a) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      proc_ = pi.hProcess;
    }
#else
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
#endif
  }
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void stop() {
#ifdef _WIN32
    if (proc_) {
      TerminateProcess(proc_, 0);
      WaitForSingleObject(proc_, 10000);
      CloseHandle(proc_);
      proc_ = nullptr;
    }
#else
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
#endif
  }

 private:
#ifdef _WIN32
  HANDLE proc_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

}  // namespace ostrel::test
