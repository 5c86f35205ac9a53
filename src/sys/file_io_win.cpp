/*
 * Provides the same file helpers and FileHandle as the POSIX build, on Win32 wide-character calls.
 * Each path is widened before use and names from listings are narrowed back. FileHandle keeps its
 * HANDLE cast into the integer h_, with kInvalid meaning empty. Errors carry win32ErrorText for
 * the code from GetLastError. Reads and writes are capped per call at 0x40000000 bytes, so each
 * count fits the DWORD the calls take.
 */
#include <windows.h>

#include "sys/file_io.h"
#include "sys/wide.h"

namespace ostrel {
namespace {
// Same message shape as the POSIX build: operation, path, then the text for the Windows error
// code.
Error winError(const char* op, const std::string& path, DWORD e) {
  return Error(std::string(op) + " " + path + ": " + win32ErrorText(e));
}

// FILETIME counts 100 ns steps since 1601-01-01.
int64_t fileTimeToUnixNs(const FILETIME& ft) {
  // Joins the two 32-bit halves into one count; the return shifts it to the Unix epoch and
  // multiplies by 100 to turn 100 ns steps into nanoseconds.
  int64_t t = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000LL) * 100;
}
}  // namespace

Result<FileInfo> fileInfo(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d))
    return fail(winError("stat", path, GetLastError()));
  FileInfo fi;
  fi.dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Regular means neither a folder nor a device; a reparse point is not excluded here.
  fi.regular = !fi.dir && (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  // The size joins the high and low 32-bit halves, e.g. high 1 and low 0 give 4294967296.
  fi.size = (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  fi.mtimeNs = fileTimeToUnixNs(d.ftLastWriteTime);
  return fi;
}

std::map<std::string, int64_t> listFileSizes(const std::string& folder) {
  std::map<std::string, int64_t> out;
  WIN32_FIND_DATAW fd;
  // The \* pattern matches every entry in the folder; FindExInfoBasic leaves out the short
  // alternate names.
  HANDLE h = FindFirstFileExW(widen(folder + "\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be listed gives an empty map.
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    // Folders, including . and .., and reparse points are skipped, so only plain entries are
    // sized.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    out[narrow(fd.cFileName)] = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// Reading any attributes back means the name exists.
bool pathExists(const std::string& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
bool removeFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) != 0; }
bool removeDir(const std::string& path) { return RemoveDirectoryW(widen(path).c_str()) != 0; }

void clearReadOnly(const std::string& path) {
  std::wstring w = widen(path);
  DWORD a = GetFileAttributesW(w.c_str());
  // Only the read-only bit is cleared and the other attributes are kept; a failure to set them is
  // ignored.
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    // The self check keeps self-assignment from closing its own handle.
    if (h_ != kInvalid) CloseHandle(reinterpret_cast<HANDLE>(h_));
    h_ = o.h_;
    path_ = std::move(o.path_);
    o.h_ = kInvalid;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (h_ != kInvalid) CloseHandle(reinterpret_cast<HANDLE>(h_));
}

Result<FileHandle> FileHandle::open(const std::string& path, Mode mode) {
  DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
  // Read opens only an existing file, Truncate creates or empties it, and Append opens or creates
  // it without emptying it.
  DWORD disp = mode == Mode::Read ? OPEN_EXISTING : mode == Mode::Truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == Mode::Read ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
  // Others may read or delete the file while it is open here, but not open it for writing.
  HANDLE h = CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disp, flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(winError("open", path, GetLastError()));
  FileHandle f;
  f.h_ = reinterpret_cast<intptr_t>(h);
  f.path_ = path;
  // This call takes no append flag, so Append seeks to the end once after opening; on a seek
  // failure f goes out of scope and its destructor closes the handle.
  if (mode == Mode::Append) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) return fail(winError("seek", path, GetLastError()));
  }
  return f;
}

Result<size_t> FileHandle::read(char* buf, size_t n) {
  DWORD got = 0;
  // A request above the cap is cut to it, so the caller can get fewer bytes than n; 0 bytes means
  // end of file.
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(reinterpret_cast<HANDLE>(h_), buf, want, &got, nullptr)) return fail(winError("read", path_, GetLastError()));
  return static_cast<size_t>(got);
}

Status FileHandle::writeAll(const char* data, size_t n) {
  while (n > 0) {
    DWORD put = 0;
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!WriteFile(reinterpret_cast<HANDLE>(h_), data, want, &put, nullptr))
      return fail(winError("write", path_, GetLastError()));
    // A write that reports no bytes becomes ERROR_WRITE_FAULT instead of a loop without end.
    if (put == 0) return fail(winError("write", path_, ERROR_WRITE_FAULT));
    data += put;
    n -= put;
  }
  return ok();
}

Status FileHandle::close() {
  if (h_ == kInvalid) return ok();
  HANDLE h = reinterpret_cast<HANDLE>(h_);
  // h_ is cleared first, so a failed close is never retried by close or the destructor.
  h_ = kInvalid;
  if (!CloseHandle(h)) return fail(winError("close", path_, GetLastError()));
  return ok();
}

}  // namespace ostrel
