// Test helper: holds a file open with no sharing until killed or the time is up, so tests
// see it "in use" by another process. Usage: hold_file <path> <ready-marker> <ms>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  HANDLE h = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  HANDLE m = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
  Sleep(static_cast<DWORD>(_wtoi(argv[3])));
  CloseHandle(h);
  return 0;
}
#else
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  int m = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (m >= 0) close(m);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
  close(fd);
  return 0;
}
#endif
