#include <windows.h>

#include "sys/file.h"
#include "sys/wide.h"

namespace ostrel {
namespace {
Error winError(const std::string& op, const std::string& path, DWORD e) {
  return Error(op + " " + path + ": " + win32ErrorText(e));
}
}  // namespace

std::optional<AppendFile> AppendFile::open(const std::string& path, bool truncate) {
  DWORD access = truncate ? GENERIC_WRITE : FILE_APPEND_DATA;
  HANDLE h = CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  return AppendFile(reinterpret_cast<intptr_t>(h));
}

AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  if (this != &o) {
    if (h_ != kInvalid) CloseHandle(reinterpret_cast<HANDLE>(h_));
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (h_ != kInvalid) CloseHandle(reinterpret_cast<HANDLE>(h_));
}

void AppendFile::write(std::string_view s) {
  HANDLE h = reinterpret_cast<HANDLE>(h_);
  while (!s.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) || n == 0) return;
    s.remove_prefix(n);
  }
}

Result<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(winError("open", path, GetLastError()));
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD e = GetLastError();
      CloseHandle(h);
      return fail(winError("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  return out;
}

Status writeFile(const std::string& path, std::string_view bytes) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(winError("open", path, GetLastError()));
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    if (!WriteFile(h, bytes.data(), want, &n, nullptr)) {
      DWORD e = GetLastError();
      CloseHandle(h);
      return fail(winError("write", path, e));
    }
    bytes.remove_prefix(n);
  }
  CloseHandle(h);
  return ok();
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return fail(winError("rename", from, GetLastError()));
  return ok();
}

Status makeDirs(const std::string& path) {
  std::wstring w = widen(path);
  // Walk down from the root, creating each missing level.
  for (size_t i = 0; i <= w.size(); ++i) {
    if (i == w.size() || w[i] == L'\\' || w[i] == L'/') {
      std::wstring part = w.substr(0, i);
      if (part.empty() || (part.size() == 2 && part[1] == L':')) continue;
      if (!CreateDirectoryW(part.c_str(), nullptr)) {
        DWORD e = GetLastError();
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return fail(winError("mkdir", path, e));
      }
    }
  }
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
    return fail(winError("mkdir", path, GetLastError()));
  return ok();
}

}  // namespace ostrel
