// Test helper standing in for a game: writes its working folder and its arguments, one per
// line, to the file named by the first argument, sleeps the milliseconds of the second, and
// exits with the code of the third. Usage: args_echo <out> <ms> <code> [args...]
#ifdef _WIN32
#include <windows.h>
#endif
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {
int run(const std::vector<std::string>& a, const std::filesystem::path& out) {
  if (a.size() < 4) return 2;
  FILE* f = nullptr;
#ifdef _WIN32
  f = _wfopen(out.c_str(), L"wb");
#else
  f = std::fopen(out.c_str(), "wb");
#endif
  if (!f) return 3;
  auto cwd = std::filesystem::current_path().u8string();
  std::fprintf(f, "%s\n", reinterpret_cast<const char*>(cwd.c_str()));
  for (size_t i = 4; i < a.size(); ++i) std::fprintf(f, "%s\n", a[i].c_str());
  std::fclose(f);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(a[2].c_str())));
  return std::atoi(a[3].c_str());
}
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> a;
  for (int i = 0; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    a.push_back(s);
  }
  return run(a, argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path());
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  return run(a, argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path());
}
#endif
