#include <windows.h>

#include "sys/self_delete.h"
#include "sys/unique_handle.h"
#include "sys/wide.h"

namespace ostrel {

Status deleteAfterExit(const std::string& exe, const std::string& homeDir) {
  // Inside double quotes the command processor still expands %...%; such a path could turn
  // the command into another. Windows paths cannot hold a double quote.
  if (exe.find('%') != std::string::npos || homeDir.find('%') != std::string::npos ||
      exe.find('"') != std::string::npos || homeDir.find('"') != std::string::npos)
    return fail("path not usable in a command");
  wchar_t sys[MAX_PATH];
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail("no system folder");
  // By full path: the current folder or PATH must not decide which program runs.
  std::wstring cmdExe = std::wstring(sys, n) + L"\\cmd.exe";
  // The pings make a pause of about 2 s in which this process ends.
  std::string text = "ping 127.0.0.1 -n 3 >nul & del /f /q \"" + exe + "\" & rmdir \"" + homeDir + "\"";
  std::wstring line = L"cmd.exe /c " + widen(text);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // The helper must not keep the home folder busy as its current folder.
  if (!CreateProcessW(cmdExe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, sys,
                      &si, &pi))
    return fail("start " + narrow(cmdExe) + ": " + win32ErrorText(GetLastError()));
  UniqueWin32Handle thread(pi.hThread), process(pi.hProcess);  // not waited for
  return ok();
}

}  // namespace ostrel
